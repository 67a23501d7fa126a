/*
 * Opens the toolkit's file dialogs for picking several existing files or one file to save, unless
 * a handler set through setOpenHandler or setSaveHandler answers the request instead. Each dialog
 * is made non-native, gets the locale proxy for its sizes and dates, and has its date column
 * widened to the widest date in the client's locale before it runs modally.
 */
#include "utility/widget/filedialogs.h"

#include "utility/widget/filedialoglocaleproxy.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

// Empty until setOpenHandler stores one; a single handler serves every later call.
FileDialogs::OpenHandler &openHandler()
{
    static FileDialogs::OpenHandler handler;
    return handler;
}

FileDialogs::SaveHandler &saveHandler()
{
    static FileDialogs::SaveHandler handler;
    return handler;
}

// The toolkit's dialog writes sizes and dates in the machine's locale and
// sizes the date column for an English date: in the client's language
// both are written as it writes them, and the column holds its longest date.
void speakClientLanguage(QFileDialog &dialog)
{
    // A proxy model is used only by the widget-based dialog, so the native one is turned off
    // first.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FileDialogLocaleProxy(&dialog));
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    // Without the details view the proxy still applies; only the column keeps its width.
    if (!details)
        return;
    QHeaderView *header = details->header();
    const int margins = 2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1);
    // Example: a widest date of 120 pixels, a focus frame margin of 2 and an average character of
    // 7 give 120 + 6 + 7 = 133.
    const int dateWidth = FileDialogLocaleProxy::widestDate(details->fontMetrics()) + margins
        + details->fontMetrics().averageCharWidth();
    const int column = FileDialogLocaleProxy::DateColumn;
    // The largest of the current width, the hint and the measured width, so the column only ever
    // grows.
    header->resizeSection(column, std::max({ header->sectionSize(column), header->sectionSizeHint(column), dateWidth }));
}

} // namespace

QStringList FileDialogs::getOpenFileNames(QWidget *parent, const QString &caption, const QString &directory,
                                          const QString &filter)
{
    // A set handler answers instead of the dialog, given the same arguments.
    if (openHandler())
        return openHandler()(Request { parent, caption, directory, filter });
    QFileDialog dialog(parent, caption, directory, filter);
    speakClientLanguage(dialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

QString FileDialogs::getSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                     const QString &filter)
{
    if (saveHandler())
        return saveHandler()(Request { parent, caption, directory, filter });
    QFileDialog dialog(parent, caption, directory, filter);
    speakClientLanguage(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // An empty string when cancelled or when nothing was selected.
    return dialog.selectedFiles().value(0);
}

void FileDialogs::setOpenHandler(const OpenHandler &handler)
{
    openHandler() = handler;
}

void FileDialogs::setSaveHandler(const SaveHandler &handler)
{
    saveHandler() = handler;
}
