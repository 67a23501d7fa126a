#ifndef FILEDIALOGLOCALEPROXY_H
#define FILEDIALOGLOCALEPROXY_H

#include <QIdentityProxyModel>
#include <QLocale>

class QFileSystemModel;
class QFontMetrics;

// Sits between the toolkit's file dialog and its file system model so the
// sizes and dates read in the client's language: the model writes them in
// the machine's locale, which is not the one the client speaks.
class FileDialogLocaleProxy : public QIdentityProxyModel
{
    Q_OBJECT

public:
    // The file system model's columns.
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn };

    explicit FileDialogLocaleProxy(QObject *parent = nullptr);

    // How wide, in these metrics, the widest date this proxy writes in the
    // locale is: what the date column must hold.
    static int widestDate(const QFontMetrics &metrics, const QLocale &locale = QLocale());

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QFileSystemModel *fileModel() const;
};

#endif // FILEDIALOGLOCALEPROXY_H
