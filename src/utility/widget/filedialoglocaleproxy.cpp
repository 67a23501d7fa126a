/*
 * Rewrites the display text of a file system model's size and date columns through the
 * application's default QLocale, and passes every other role, column and source model through
 * unchanged. widestDate measures the same short date format, so a view can size the date column to
 * fit what data writes.
 */
#include "utility/widget/filedialoglocaleproxy.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QFontMetrics>

FileDialogLocaleProxy::FileDialogLocaleProxy(QObject *parent)
    : QIdentityProxyModel(parent)
{
}

int FileDialogLocaleProxy::widestDate(const QFontMetrics &metrics, const QLocale &locale)
{
    // Months, days and hours of one and two digits, before and after noon
    // where the locale writes which: no date of the year is wider.
    static const QDate kDays[] = { QDate(2026, 12, 28), QDate(2026, 1, 1), QDate(2026, 10, 20) };
    static const QTime kTimes[] = { QTime(23, 58), QTime(10, 58), QTime(8, 8), QTime(20, 0) };
    // Each of the three days with each of the four times, twelve strings in the ShortFormat that
    // data uses; the widest advance is kept.
    int widest = 0;
    for (const QDate &day : kDays) {
        for (const QTime &time : kTimes)
            widest = qMax(widest, metrics.horizontalAdvance(locale.toString(QDateTime(day, time), QLocale::ShortFormat)));
    }
    return widest;
}

QVariant FileDialogLocaleProxy::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    QFileSystemModel *files = fileModel();
    if (!files)
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
    case SizeColumn: {
        // The model leaves folders' sizes empty, and so do we.
        const QVariant shown = QIdentityProxyModel::data(index, role);
        if (shown.toString().isEmpty() || files->isDir(source))
            return shown;
        // A file of 1536 bytes reads as 1.50 KiB in an English locale, and in each other locale
        // with its own number format.
        return QLocale().formattedDataSize(files->size(source));
    }
    case DateColumn: {
        const QDateTime modified = files->lastModified(source);
        // Without a valid modification time the model's own text is kept.
        if (!modified.isValid())
            return QIdentityProxyModel::data(index, role);
        return QLocale().toString(modified, QLocale::ShortFormat);
    }
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QFileSystemModel *FileDialogLocaleProxy::fileModel() const
{
    // Null when the source model is not a QFileSystemModel, and data then changes nothing.
    return qobject_cast<QFileSystemModel *>(sourceModel());
}
