/*
 * A frameless screenshot window with three parts stacked: a size label, the selection area and a
 * tool bar. setScreenImage supplies the captured image and its screen origin. setCutSize sizes the
 * window, and the window's own position marks the selection on screen. Save, Send, Cancel, a
 * right-button release and Escape all go through finish. finish runs once and emits signal_quit
 * with the path of a written file, or with an empty string. Each move reports the corners of
 * label, selection and tool bar through signal_move.
 */
#include "widgetcut.h"
#include "ui_widgetcut.h"

#include "utility/appdirs.h"
#include "utility/privatefiles.h"
#include "utility/translatelanguage.h"
#include "utility/widget/filedialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Minimum window width; also the width of the right-aligned tool bar.
const int kToolBarWidth = 105;
// Upper bound for the tool bar widget's height when kToolBarHeight is larger.
const int kToolBarImageHeight = 26;

} // namespace

WidgetCut::WidgetCut(QWidget *parent)
    : BaseMainWidget(parent)
    , ui(new Ui::WidgetCut)
{
    ui->setupUi(this);
    setResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Installed after the frame's filter, so it sees the events first.
    installEventFilter(this);
    connect(ui->btnCancel, &QPushButton::clicked, this, &WidgetCut::slot_close);
    connect(ui->btnSave, &QPushButton::clicked, this, &WidgetCut::slot_Save);
    connect(ui->btnSend, &QPushButton::clicked, this, &WidgetCut::slot_Send);
}

WidgetCut::~WidgetCut()
{
    delete ui;
}

void WidgetCut::setScreenImage(const QImage &screen, const QPoint &origin)
{
    m_screen = screen;
    m_screenOrigin = origin;
}

// Example: a selection 50 wide at x 100 gives a window 105 wide starting at x 100. Its top is
// kLabelHeight above the selection, which leaves room for the label.
QRect WidgetCut::windowRectFor(const QRect &selection)
{
    // Never narrower than its tool bar, so a thin selection keeps its buttons.
    return QRect(selection.left(), selection.top() - kLabelHeight, qMax(selection.width(), kToolBarWidth),
                 selection.height() + kLabelHeight + kToolBarHeight);
}

void WidgetCut::setCutSize(int w, int h)
{
    // Negative sizes are clamped to zero before any geometry is built from them.
    m_cutSize = QSize(qMax(w, 0), qMax(h, 0));
    ui->label->setText(QStringLiteral("%1 * %2").arg(w).arg(h));
    const QRect window = windowRectFor(QRect(QPoint(0, 0), m_cutSize));
    setFixedSize(window.size());
    ui->widget->setGeometry(0, kLabelHeight, m_cutSize.width(), m_cutSize.height());
    // Placed flush right, below the selection. The area under the selection's left part stays
    // transparent when the window is wider than the selection.
    ui->widget_2->setGeometry(window.width() - kToolBarWidth, kLabelHeight + m_cutSize.height(), kToolBarWidth,
                              qMin(kToolBarImageHeight, kToolBarHeight));
}

QRect WidgetCut::selectionOnScreen() const
{
    // The window's top-left sits kLabelHeight above the selection, so the selection starts that
    // far down. Its size is m_cutSize.
    return QRect(pos() + QPoint(0, kLabelHeight), m_cutSize);
}

QImage WidgetCut::cutImage() const
{
    // Screen coordinates become image coordinates by subtracting the origin, and the result is
    // clipped to the image. Example: origin (-1920, 0) and a selection at (-1800, 100) gives (120,
    // 100) in the image. A selection wholly outside the image yields a null image.
    const QRect rect = selectionOnScreen().translated(-m_screenOrigin).intersected(m_screen.rect());
    if (rect.isEmpty())
        return QImage();
    return m_screen.copy(rect);
}

QString WidgetCut::sendFilePath(const QString &folder)
{
    // Millisecond precision, so names differ between cuts made at different times.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QString path = QDir(folder).filePath(stamp + QStringLiteral(".png"));
    // Two cuts in one millisecond: the second must not replace the first,
    // which may still be uploading.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(stamp).arg(n));
    return path;
}

void WidgetCut::finish(const QString &filePath)
{
    // Every ending path comes here. The flag makes the first caller's path the only one sent.
    if (m_ended)
        return;
    m_ended = true;
    // The signal goes out before the window closes.
    emit signal_quit(filePath);
    close();
}

void WidgetCut::slot_Save()
{
    // Ignored once the window has ended, for example a click arriving during close.
    if (m_ended)
        return;
    const QImage cut = cutImage();
    Translatelanguage *texts = Translatelanguage::instance();
    // The image is cut before the dialog opens, so the dialog cannot end up in the saved picture.
    const QString fileName = FileDialogs::getSaveFileName(this, texts->getText(QStringLiteral("Openfile")), QString(),
                                                          texts->getText(QStringLiteral("ConfigFiles")));
    if (!fileName.isEmpty()) {
        qInfo("fileName:%s", qUtf8Printable(fileName));
        // A null cut or a failed write is only logged. The window still ends below.
        if (cut.isNull() || !cut.save(fileName, "PNG"))
            qCritical("screenshot not saved:%s", qUtf8Printable(fileName));
    }
    // A saved cut is the user's own file: nothing is sent.
    finish(QString());
}

void WidgetCut::slot_Send()
{
    if (m_ended)
        return;
    const QImage cut = cutImage();
    // A null cut comes from a selection outside the captured image.
    if (cut.isNull()) {
        qCritical("screenshot empty, nothing to send");
        finish(QString());
        return;
    }
    const QString path = sendFilePath(getCutImageDir());
    // Only a file that was really written is handed back.
    if (!cut.save(path, "PNG")) {
        qCritical("screenshot not written:%s", qUtf8Printable(path));
        // Removes any partly written file, so it cannot be taken for a screenshot later.
        QFile::remove(path);
        finish(QString());
        return;
    }
    PrivateFiles::narrowFile(path);
    finish(path);
}

void WidgetCut::slot_close()
{
    finish(QString());
}

void WidgetCut::moveEvent(QMoveEvent *event)
{
    BaseMainWidget::moveEvent(event);
    const QRect selection = selectionOnScreen();
    // The bottom-right corner uses the selection's width, not the window's width, so a tool bar
    // wider than the selection is not counted. Example: window at (100, 50), selection w by h:
    // (100, 50) and (100 + w, 50 + kLabelHeight + h + kToolBarHeight).
    emit signal_move(selection.topLeft() - QPoint(0, kLabelHeight),
                     selection.topLeft() + QPoint(selection.width(), selection.height() + kToolBarHeight));
}

bool WidgetCut::eventFilter(QObject *watched, QEvent *event)
{
    // Only a right-button release on the window itself cancels the cut. It is consumed so the
    // frame does not act on it as well.
    if (watched == this && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        finish(QString());
        return true;
    }
    return BaseMainWidget::eventFilter(watched, event);
}

void WidgetCut::keyReleaseEvent(QKeyEvent *event)
{
    // Escape cancels on release. Other keys go to the frame.
    if (event->key() == Qt::Key_Escape) {
        finish(QString());
        return;
    }
    BaseMainWidget::keyReleaseEvent(event);
}
