/*
 * Shows a PDF courseware page with the class's drawings over it, and sends the local user's
 * strokes, text, erasures and page turns. A PageRenderer opens and renders pages off the GUI
 * thread and also renders the shown page's neighbours ahead. The page's drawings are cached in a
 * layer built by a LayerRenderer under layerKey. Any change of page, scale, scroll, size or units
 * takes a new key that discards builds in flight, while light additions are painted straight onto
 * the layer. Received units are bounded per page and per board, and only the teacher turns or
 * clears pages. The courseware comes from cache or by plain, https, then proxy download, watched
 * for stalls.
 */
#include "widgetwhiteboard.h"
#include "ui_widgetwhiteboard.h"

#include "biz/whiteboard/drawunit.h"
#include "biz/whiteboard/whiteboardmsgutil.h"
#include "buildconstants.h"
#include "mgr/appcontext.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "rolepolicy.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/downloadutil.h"
#include "utility/durations.h"
#include "utility/stringutility.h"
#include "utility/timeutility.h"
#include "utility/translatelanguage.h"
#include "utility/userinfo.h"
#include "utility/widget/loadingwidget.h"
#include "widget/textinputbox.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// The grey behind and around the page, and the background of every scene handed to the painters.
const QColor kBoardColor(70, 68, 68);
// The loading panel's texts over the board's grey.
const char kLoadingTextColor[] = "#dcdcdc";
const int kPenWidth = 3;
// The most points one draw message carries, so a 120-point stroke needs at least three messages.
const int kStrokeChunk = 50;
// A pen move of 3 pixels or less on both axes adds no point: from (10,10), a move to (13,12) is
// skipped and one to (14,10) is kept.
const int kMoveThreshold = 3;
// How often, in ms, the download watchdog checks for progress.
const int kWatchdogMs = 1000;
// Units whose paint weight is at most this are painted on the GUI thread; heavier ones cause a
// layer rebuild on the layer renderer.
const int kDirectWeight = WidgetWhiteBoard::directWeight;

// Sums the paint weight of units from index from onwards; acceptLayer passes requestedUnits so
// that only units added after a layer was requested are weighed.
qint64 weightOf(const QVector<DrawLayer *> &units, int from = 0)
{
    qint64 weight = 0;
    for (int i = from; i < units.size(); ++i)
        weight += units.at(i)->paintWeight();
    return weight;
}

QString shortNumber(double value)
{
    // Six significant digits keep logged scales short: 123.456789 logs as 123.457.
    return QString::number(value, 'g', 6);
}

} // namespace

WidgetWhiteBoard::WidgetWhiteBoard(QWidget *parent)
    : IWidget(parent)
    , penColor(QColor::fromRgba(0xffff0000))
    , ui(new Ui::WidgetWhiteBoard)
{
    ui->setupUi(this);
    // Every paint covers the whole board (its colour, the page, the layer):
    // nothing under it needs filling first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves reach mouseMoveEvent only while a button is down, which is all stroke drawing needs.
    setMouseTracking(false);
    ui->horizontalScrollBar->hide();
    ui->verticalScrollBar->hide();
    ui->pushButtonUpdateClass->hide();
    // Page numbers reach the label through the board's own signal, which showPage emits.
    connect(this, &WidgetWhiteBoard::returnPageNum, this, &WidgetWhiteBoard::showPageNum);

    SendAndReceiveMsg *messages = SendAndReceiveMsg::instance();
    connect(messages, &SendAndReceiveMsg::signal_receiveDrawMsg, this, &WidgetWhiteBoard::slot_receiveDrawMsg);
    connect(messages, &SendAndReceiveMsg::signal_receiveWBTextMsg, this, &WidgetWhiteBoard::slot_receiveWBTextMsg);
    connect(messages, &SendAndReceiveMsg::signal_receiveErasureMsg, this, &WidgetWhiteBoard::slot_receiveErasureMsg);
    connect(messages, &SendAndReceiveMsg::signal_receiveTurnToPageMsg, this,
            &WidgetWhiteBoard::slot_receiveTurnToPageMsg);
    connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_keyEvent, this, &WidgetWhiteBoard::slot_keyPressEvent);

    loading = new LoadingWidget(ui->layoutLoading, ui->widgetLoading);
    loading->playGif(QStringLiteral(":/image/class/classLoading_greyBG.gif"));
    // The panel lets the board's dark grey through: its texts in a light
    // grey there, or they could hardly be read.
    loading->setStyleColor(QString::fromLatin1(kLoadingTextColor), QStringLiteral("rgba(255, 255, 255, 0)"),
                           QStringLiteral("rgba(255, 255, 255, 0)"));
    // The panel's reload restarts the fetch, checking for a cached copy before the plain address.
    connect(loading, &LoadingWidget::signal_reload, this, &WidgetWhiteBoard::slot_reDownload);

    ui->btnHelpdesk->hide();
    // The watchdog only sets the check interval; the stall timeout itself is read from AppContext
    // at each tick.
    downloadWatchdog.setInterval(Durations::ms(kWatchdogMs));
    connect(&downloadWatchdog, &QTimer::timeout, this, &WidgetWhiteBoard::slot_checkDownloadding);
    // Only roles whose policy asks for it get the class countdown, which is handed this board.
    if (RolePolicy::current().boardShowsClassCountdown)
        ui->widget_timeProgress->setWhiteBoard(this);
    else
        ui->widget_timeProgress->hide();

    // Both renderers answer through signals; each answer carries a generation or key, so late
    // answers for an older document or layer are dropped.
    connect(&pageRenderer, &PageRenderer::documentOpened, this, &WidgetWhiteBoard::documentOpened);
    connect(&pageRenderer, &PageRenderer::pageRendered, this, &WidgetWhiteBoard::acceptPageImage);
    connect(&layerRenderer, &LayerRenderer::layerBuilt, this, &WidgetWhiteBoard::acceptLayer);
}

WidgetWhiteBoard::~WidgetWhiteBoard()
{
    // The transfer is aborted and disconnected first, so no download signal reaches a
    // half-destroyed board; the units and the stroke in progress are owned here and deleted.
    dropHolder();
    delete strokeInProgress;
    strokeInProgress = nullptr;
    clearAllDrawUnits();
    delete ui;
}

// ---------------------------------------------------------------- class

void WidgetWhiteBoard::setClassInfo(UserList *roster, const QString &classId)
{
    // The roster is not owned; while it is null, currentUid and teacherUid return empty strings.
    this->roster = roster;
    this->classId = classId;
}

void WidgetWhiteBoard::setMaterialInfo(const QString &materialId, const QString &pdfUrl, const QString &third)
{
    this->materialId = materialId;
    this->pdfUrl = pdfUrl;
    materialThird = third;
}

void WidgetWhiteBoard::closeMaterial()
{
    // Units go with the pages, since they belong to the material being closed.
    dropDocument();
    clearAllDrawUnits();
}

void WidgetWhiteBoard::dropDocument()
{
    // Every piece of page state is reset; clearing opening makes documentOpened ignore the answer
    // to any pending open.
    pages = DocumentPages();
    opening = false;
    pageRenderer.close();
    pageImage = QImage();
    imagePage = -1;
    pageSize = QSize();
    // Neighbour images and the layer belong to the dropped pages and must not outlive them.
    forgetPrerendered();
    invalidateLayer();
    update();
}

void WidgetWhiteBoard::setHelpdeskVisible(bool visible)
{
    ui->btnHelpdesk->setVisible(visible);
}

QString WidgetWhiteBoard::currentUid() const
{
    return roster ? roster->getCurUser().uid : QString();
}

QString WidgetWhiteBoard::teacherUid() const
{
    return roster ? roster->getTeacher().uid : QString();
}

// ---------------------------------------------------------------- units

void WidgetWhiteBoard::addDrawUnit(int page, DrawLayer *unit)
{
    if (!unit)
        return;
    // The board owns the unit from here on; boardWeight keeps the sum over all pages, which
    // storeReceivedUnit checks against maxBoardWeight.
    drawUnitsByPage[page].append(unit);
    boardWeight += unit->paintWeight();
    // A unit added to the shown page goes on top of the cached layer; one
    // that comes while the layer is being painted goes on when it comes.
    if (page != curPageIdx || builtKey != layerKey || unitsLayer.isNull() || !hasPage())
        return;
    // The threshold applies to this one unit; acceptLayer applies the same one to the sum of units
    // that arrived while a layer was being built.
    if (unit->paintWeight() <= kDirectWeight) {
        // Put on the layer by the next paint: the message that brought it
        // is done without waiting for pixels, and the units of one frame
        // cost one repaint.
        unitsForLayer.append(unit);
        return;
    }
    // Too much for the GUI thread: the layer there is shown until the one
    // with this unit comes.
    putUnitsOnLayer();
    // The new key makes any layer in flight stale; the light units queued before were just painted
    // onto the layer still shown.
    invalidateLayer();
    // Set after invalidateLayer, which clears it: it lets paintBoard keep showing the old layer,
    // still lacking this unit, until the rebuild arrives.
    layerLacksUnits = true;
    // Requests the rebuild now; ensureLayer returns false until acceptLayer has taken the new
    // layer.
    ensureLayer();
}

void WidgetWhiteBoard::deleteUnits(const QVector<DrawLayer *> &units)
{
    // Pending units are taken out of the queue before deletion, so putUnitsOnLayer never paints a
    // deleted unit.
    for (DrawLayer *unit : units)
        unitsForLayer.removeAll(unit);
    // A picture kept from before a resize would still show them.
    if (!units.isEmpty())
        staleLayer = QImage();
    // The weight is read from the units, so it is subtracted before they are deleted.
    boardWeight -= weightOf(units);
    qDeleteAll(units);
}

void WidgetWhiteBoard::clearPageDrawUnits(int page)
{
    auto it = drawUnitsByPage.find(page);
    if (it == drawUnitsByPage.end())
        return;
    // The page's list is deleted and dropped; only the shown page's layer depends on it.
    deleteUnits(*it);
    drawUnitsByPage.erase(it);
    if (page == curPageIdx)
        invalidateLayer();
}

void WidgetWhiteBoard::removeUserDrawUnits(const QString &uid, int page)
{
    auto it = drawUnitsByPage.find(page);
    if (it == drawUnitsByPage.end())
        return;
    QVector<DrawLayer *> kept;
    QVector<DrawLayer *> removed;
    // Split by exact owner match; the kept units stay in their original order.
    for (DrawLayer *unit : qAsConst(*it))
        (unit->getOwnerUid() == uid ? removed : kept).append(unit);
    deleteUnits(removed);
    // An emptied page is removed, so the map holds no empty lists.
    if (kept.isEmpty())
        drawUnitsByPage.erase(it);
    else
        *it = kept;
    if (page == curPageIdx)
        invalidateLayer();
}

void WidgetWhiteBoard::clearAllDrawUnits()
{
    for (const QVector<DrawLayer *> &units : qAsConst(drawUnitsByPage))
        deleteUnits(units);
    drawUnitsByPage.clear();
    invalidateLayer();
}

int WidgetWhiteBoard::unitCount(int page) const
{
    return drawUnitsByPage.value(page).size();
}

// ---------------------------------------------------------------- tools

void WidgetWhiteBoard::setPenEnabled(bool enable)
{
    // Turning the pen off first keeps the button's checked state in step when the pen is disabled
    // mid-use.
    if (penOn) {
        setCursor(Qt::ArrowCursor);
        penOn = false;
        emit signal_setClickedPenBtn(false);
    }
    // The enabled state is emitted even when it has not changed.
    emit signal_setEnablePenBtn(enable);
}

void WidgetWhiteBoard::setPenCursor()
{
    const QPixmap pen(QStringLiteral(":/image/class/cursorPen.png"));
    // The hot spot is the image's bottom-left corner, so that point is where strokes start.
    setCursor(QCursor(pen, 0, pen.height()));
}

void WidgetWhiteBoard::on_btnPen_clicked()
{
    // Pen and text are exclusive: turning the pen on ends the text tool and commits any open text
    // box.
    penOn = !penOn;
    if (!penOn) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    textOn = false;
    // Commits any typed text before the text tool goes off.
    finishTextInput();
    textBoxOpen = false;
    emit signal_setClickedTextBtn(false);
    setPenCursor();
}

void WidgetWhiteBoard::on_btnText_clicked()
{
    textOn = !textOn;
    if (!textOn) {
        finishTextInput();
        textBoxOpen = false;
        setCursor(Qt::ArrowCursor);
        return;
    }
    penOn = false;
    emit signal_setClickedPenBtn(false);
    setCursor(Qt::IBeamCursor);
}

void WidgetWhiteBoard::on_btnErase_clicked()
{
    // Nothing local is removed here; units leave the board only in slot_receiveErasureMsg.
    sendErasureMsg();
}

void WidgetWhiteBoard::setColor(QColor color)
{
    // Applies to strokes and text boxes started after this; a stroke in progress keeps its colour.
    penColor = color;
}

void WidgetWhiteBoard::mouseIn()
{
    if (penOn)
        setPenCursor();
    if (textOn)
        setCursor(Qt::IBeamCursor);
}

void WidgetWhiteBoard::mouseOut()
{
    setCursor(Qt::ArrowCursor);
}

void WidgetWhiteBoard::on_pushButtonUpdateClass_clicked()
{
    qInfo("<reEnterClassroom> clicked refresh classroom btn.");
    emit signal_reEnterClass();
}

// Does nothing; the button is hidden in the constructor and only setHelpdeskVisible shows it.
void WidgetWhiteBoard::on_btnHelpdesk_clicked()
{
}

bool WidgetWhiteBoard::hasPage() const
{
    // Both checks are needed: pages is set before showPage gives pageSize, and a view of no size
    // leaves pageSize empty.
    return !pages.isEmpty() && !pageSize.isEmpty();
}

QPoint WidgetWhiteBoard::toPagePoint(const QPoint &widgetPos, bool *inside) const
{
    // Widget coordinates become page coordinates: with the page at (100, 50), a click at (130, 60)
    // gives (30, 10); points outside are clamped to the edge, and inside tells whether clamping
    // was needed.
    const int x = widgetPos.x() - pageOrigin.x();
    const int y = widgetPos.y() - pageOrigin.y();
    if (inside)
        *inside = x >= 0 && x <= pageSize.width() && y >= 0 && y <= pageSize.height();
    return QPoint(qBound(0, x, pageSize.width()), qBound(0, y, pageSize.height()));
}

void WidgetWhiteBoard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !penOn)
        return;
    // No page, no drawing: a stroke needs the page's size.
    if (!hasPage())
        return;
    bool inside = false;
    const QPoint point = toPagePoint(event->pos(), &inside);
    // A press outside the page starts no stroke but still sets mouseDown; moves and the release
    // then find no stroke and do nothing with it.
    if (inside) {
        // A stroke left from a press whose release never came is discarded.
        delete strokeInProgress;
        strokeInProgress = new DrawCurveUnit(kPenWidth, penColor, currentUid());
        strokeInProgress->begin(point.x(), point.y(), pageSize.width(), pageSize.height());
        // The page is remembered so the stroke lands on the page it was started on.
        strokePage = curPageIdx;
        lastPoint = point;
    }
    mouseDown = true;
}

void WidgetWhiteBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!penOn || !mouseDown || !strokeInProgress || !hasPage())
        return;
    const QPoint point = toPagePoint(event->pos());
    // Moves within kMoveThreshold on both axes are dropped, thinning the points that are sent.
    if (qAbs(point.x() - lastPoint.x()) <= kMoveThreshold && qAbs(point.y() - lastPoint.y()) <= kMoveThreshold)
        return;
    strokeInProgress->addPoint(point.x(), point.y(), pageSize.width(), pageSize.height());
    lastPoint = point;
    update();
}

void WidgetWhiteBoard::mouseReleaseEvent(QMouseEvent *event)
{
    // The right button drops both tools, committing any open text box first.
    if (event->button() == Qt::RightButton) {
        if (!textOn && !penOn)
            return;
        if (textOn) {
            textOn = false;
            finishTextInput();
            textBoxOpen = false;
            emit signal_setClickedTextBtn(false);
        }
        if (penOn) {
            penOn = false;
            emit signal_setClickedPenBtn(false);
        }
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    qInfo().noquote() << QStringLiteral("mouse click: (%1, %2).").arg(event->pos().x()).arg(event->pos().y());
    // The last point is clamped to the page, so a release outside it ends the stroke at the edge.
    if (penOn && mouseDown && strokeInProgress && hasPage())
        finishStroke(toPagePoint(event->pos()));

    if (textOn && hasPage()) {
        bool inside = false;
        toPagePoint(event->pos(), &inside);
        if (inside) {
            // Clicks inside the page alternate: the first opens a box at the click, the next
            // commits it.
            if (textBoxOpen)
                finishTextInput();
            else
                startTextInput(event->pos().x(), event->pos().y());
            textBoxOpen = !textBoxOpen;
        }
    }
    mouseDown = false;
}

void WidgetWhiteBoard::finishStroke(const QPoint &pagePoint)
{
    // Ownership moves out of strokeInProgress before the unit is handed on, so paintBoard stops
    // drawing it as the stroke in progress.
    DrawCurveUnit *stroke = strokeInProgress;
    strokeInProgress = nullptr;
    stroke->end(pagePoint.x(), pagePoint.y(), pageSize.width(), pageSize.height());
    // A stroke that DrawCurveUnit judges invalid is deleted without being sent.
    if (stroke->isValid()) {
        // The page the stroke was started on, even when the page changed
        // under the pen. Sent first: the others wait for nothing here.
        sendDrawUnit(stroke, strokePage, kStrokeChunk);
        // addDrawUnit takes ownership only after the messages have been built from the stroke.
        addDrawUnit(strokePage, stroke);
    } else {
        delete stroke;
    }
    update();
}

void WidgetWhiteBoard::startTextInput(int x, int y)
{
    // Text size follows the zoom: scale 150 with textSize 20 gives a 30-point box.
    const int pointSize = int(scale / 100 * textSize);
    textBox = new TextInputBox(this, penColor, pointSize, QGuiApplication::font().family(), QFont::StyleNormal,
                               QFont::Bold);
    textBoxPage = curPageIdx;
    // The box is centred vertically on the click and shifted 4 pixels left.
    const int top = y - textBox->getLineHeight() / 2;
    qInfo().noquote() << QStringLiteral("pInputBox location: (%1, %2)  fontSize:%3").arg(x - 4).arg(top).arg(pointSize);
    // Limited to the room between the box and the page's right edge, and never less than 1 pixel.
    textBox->setMaximumWidth(qMax(1, pageSize.width() + pageOrigin.x() - x + 4));
    textBox->move(x - 4, top);
    textBox->show();
}

void WidgetWhiteBoard::finishTextInput()
{
    if (!textBox)
        return;
    TextInputBox *box = textBox;
    // textBox is cleared first, so a second call to finishTextInput returns at once.
    textBox = nullptr;
    // Blank text, or no page, commits nothing; the box is deleted either way.
    if (!box->getText().trimmed().isEmpty() && hasPage()) {
        TextUnit *unit = getTextUnit(box);
        // Stored on the page the box was opened on, even if the page turned while typing.
        addDrawUnit(textBoxPage, unit);
        sendInputTextMsg(getWBTextData(*unit, textBoxPage));
        update();
    }
    delete box;
}

TextUnit *WidgetWhiteBoard::getTextUnit(TextInputBox *box)
{
    auto *unit = new TextUnit(penColor, currentUid(), box->getFontFamily());
    unit->setFontSize(int(textSize * scale / 100), pageSize.height());
    unit->setText(box->getText());
    unit->setFontWeight(box->getFontWeight());
    unit->setFontStyle(box->getFontStyle());
    const QRect edit = box->getEditRect();
    qInfo().noquote() << QStringLiteral("EditRect:([x]%1, [y]%2, [w]%3, [h]%4)")
                             .arg(edit.left())
                             .arg(edit.top())
                             .arg(edit.right() - edit.left() + 1)
                             .arg(edit.bottom() - edit.top() + 1);
    // The edit rect is in widget coordinates; moved by -pageOrigin it becomes page coordinates, so
    // a box at (130, 60) on a page at (100, 50) is stored at (30, 10).
    unit->setRect(edit.translated(-pageOrigin), pageSize.width(), pageSize.height());
    return unit;
}

// ---------------------------------------------------------------- painting

void WidgetWhiteBoard::invalidateLayer()
{
    // A new key makes acceptLayer discard any layer still being built and makes ensureLayer
    // request again; the old layer's flags and queued units are reset with it.
    ++layerKey;
    doneAnnounced = false;
    layerLacksUnits = false;
    unitsForLayer.clear();
}

void WidgetWhiteBoard::putUnitsOnLayer()
{
    if (unitsForLayer.isEmpty())
        return;
    // Queued units are painted only onto a current layer; for a stale one they are dropped, since
    // the next request reads all of the page's units anyway.
    if (builtKey == layerKey && !unitsLayer.isNull() && hasPage()) {
        for (DrawLayer *unit : qAsConst(unitsForLayer))
            unit->paint(&unitsLayer, pageOrigin.x(), pageOrigin.y(), pageSize.width(), pageSize.height());
    }
    unitsForLayer.clear();
}

BoardScene WidgetWhiteBoard::scene(bool withUnits) const
{
    // A snapshot handed to the painters; the page image is included only when it belongs to the
    // shown page, so a wrong page never shows under the units.
    BoardScene scene;
    scene.size = size();
    scene.background = kBoardColor;
    scene.hasPage = hasPage();
    scene.pageRect = QRect(pageOrigin, pageSize);
    if (imagePage == curPageIdx)
        scene.pageImage = pageImage;
    if (withUnits && scene.hasPage)
        scene.units = drawUnitsByPage.value(curPageIdx);
    return scene;
}

bool WidgetWhiteBoard::ensureLayer()
{
    // A page without units is painted straight from its image: a layer
    // would only be one more copy of it.
    if (!needsLayer())
        return false;
    // Returns true only when a layer for the current key and the current device-pixel size is
    // ready: an 800x600 widget at ratio 1.5 needs a 1200x900 layer.
    const qreal ratio = devicePixelRatioF();
    if (builtKey == layerKey) {
        if (unitsLayer.size() == size() * ratio)
            return true;
        // A layer of another size cannot be used, so a new key is taken and a new layer is
        // requested below.
        invalidateLayer();
    }
    // A page whose pixels are on their way gets its layer with them.
    if (hasPage() && !isPageImageCurrent())
        return false;
    // At most one request per key; requestedUnits records how many units the layer will hold, so
    // acceptLayer can tell which units came later.
    if (requestedKey != layerKey) {
        doneAnnounced = false;
        BoardScene wanted = scene(true);
        requestedKey = layerKey;
        requestedUnits = wanted.units.size();
        layerRenderer.build(layerKey, std::move(wanted), ratio);
    }
    return false;
}

void WidgetWhiteBoard::acceptLayer(quint64 key, const QImage &layer)
{
    // An answer for an old key is handed back to the renderer through recycle.
    if (key != layerKey) {
        layerRenderer.recycle(layer);
        return;
    }
    // The replaced image goes back to the renderer too, once the new one is in place.
    QImage old = std::move(unitsLayer);
    unitsLayer = layer;
    builtKey = key;
    staleLayer = QImage();
    layerRenderer.recycle(std::move(old));
    // Units that came while it was painted go on top; when many came (a
    // burst of strokes), the layer is shown as it is and the next one,
    // with all of them, is painted on its thread.
    const QVector<DrawLayer *> units = drawUnitsByPage.value(curPageIdx);
    unitsForLayer.clear();
    // Units past requestedUnits arrived during the build: with 5 requested and 8 on the page now,
    // units 5 to 7 are weighed. If heavy, they force another build; if light, they wait in
    // unitsForLayer for the next paint.
    if (hasPage() && weightOf(units, requestedUnits) > kDirectWeight) {
        invalidateLayer();
        layerLacksUnits = true;
        ensureLayer();
    } else if (hasPage()) {
        for (int i = requestedUnits; i < units.size(); ++i)
            unitsForLayer.append(units[i]);
    }
    update();
    announceIfDone();
}

bool WidgetWhiteBoard::needsLayer() const
{
    // A page without units is painted straight from its image, so it needs no layer.
    return hasPage() && unitCount(curPageIdx) > 0;
}

bool WidgetWhiteBoard::isRenderingDone() const
{
    // Done when the shown page's image matches the current page and scale and, if there are units,
    // the layer for the current key is built; with no page, it is done at once.
    return (!hasPage() || isPageImageCurrent()) && (!needsLayer() || builtKey == layerKey);
}

void WidgetWhiteBoard::announceIfDone()
{
    // Announced once per layer key; invalidateLayer clears doneAnnounced, so the next finished
    // render announces again.
    if (doneAnnounced || !isRenderingDone())
        return;
    doneAnnounced = true;
    emit signal_renderingDone();
}

void WidgetWhiteBoard::finishPageImage()
{
    if (!hasPage() || isPageImageCurrent())
        return;
    // Blocks until the shown page is rendered, then takes the same path as an asynchronous answer,
    // passing the current generation so it is accepted.
    const QImage image = pageRenderer.renderAndWait(curPageIdx, scale);
    acceptPageImage(pageRenderer.generation(), curPageIdx, scale, image);
}

void WidgetWhiteBoard::finishRendering()
{
    finishPageImage();
    if (!needsLayer())
        return;
    const qreal ratio = devicePixelRatioF();
    if (builtKey == layerKey && unitsLayer.size() == size() * ratio)
        return;
    // A new key: a layer still being painted for the old one is dropped.
    invalidateLayer();
    const BoardScene wanted = scene(true);
    // Painted synchronously, reusing the old layer's memory, then marked as built and requested
    // under the new key so ensureLayer does not ask again.
    unitsLayer = LayerRenderer::paintNow(wanted, ratio, std::move(unitsLayer));
    builtKey = requestedKey = layerKey;
    requestedUnits = wanted.units.size();
}

void WidgetWhiteBoard::keepLayerForResize()
{
    // Only a complete, current layer is worth keeping: queued light units are put on it first, and
    // a layer marked as lacking units is not kept.
    if (builtKey == layerKey && !unitsLayer.isNull() && hasPage() && !layerLacksUnits) {
        putUnitsOnLayer();
        staleLayer = unitsLayer;
        stalePageRect = QRect(pageOrigin, pageSize);
        stalePage = curPageIdx;
        // staleUnits counts the units already in the kept picture; paintStaleLayer draws the later
        // ones over it.
        staleUnits = unitCount(curPageIdx);
    }
    // Otherwise a layer kept by an earlier resize stays (a window's edge
    // dragged resizes many times before a layer comes).
}

bool WidgetWhiteBoard::paintStaleLayer(QPaintDevice *device)
{
    if (staleLayer.isNull())
        return false;
    const QVector<DrawLayer *> units = drawUnitsByPage.value(curPageIdx);
    // The kept picture is dropped once it no longer matches: another page is shown, there is no
    // page, or fewer units remain than it shows, as after an erasure.
    if (stalePage != curPageIdx || !hasPage() || units.size() < staleUnits) {
        staleLayer = QImage();
        return false;
    }
    // One scaled copy instead of the page and every unit painted again.
    BoardScene around = scene(false);
    // The surroundings are painted without the page image; the kept picture covers the page's
    // rect.
    around.pageImage = QImage();
    around.paint(device);
    QPainter painter(device);
    const qreal ratio = staleLayer.devicePixelRatio();
    // The source is the page's old rect in device pixels, stretched into the new rect: a page at
    // (0,0) of 400x300 at ratio 2 reads 800x600 pixels of the kept image.
    const QRectF source(QPointF(stalePageRect.topLeft()) * ratio, QSizeF(stalePageRect.size()) * ratio);
    painter.drawImage(QRectF(QRect(pageOrigin, pageSize)), staleLayer, source);
    painter.end();
    for (int i = staleUnits; i < units.size(); ++i)
        units[i]->paint(device, pageOrigin.x(), pageOrigin.y(), pageSize.width(), pageSize.height());
    return true;
}

void WidgetWhiteBoard::paintBoard(QPaintDevice *device, bool cached)
{
    // Queued light units go onto the cached layer before it is drawn.
    if (cached)
        putUnitsOnLayer();
    // The cached layer is drawn when it is ready, or when it is an older layer kept on screen
    // while one with heavy new units is built.
    if (cached && (ensureLayer() || layerLacksUnits)) {
        QPainter painter(device);
        painter.drawImage(0, 0, unitsLayer);
    } else if (cached && paintStaleLayer(device)) {
        // The layer of the new size is on its way.
    } else {
        // The plain way, a page without units, or the layer is still being
        // painted: a page with few units is painted directly meanwhile.
        scene(!cached || weightOf(drawUnitsByPage.value(curPageIdx)) <= kDirectWeight).paint(device);
    }
    // The stroke being drawn is never part of a layer; it is painted on top, and only on the page
    // where it was started.
    if (!pages.isEmpty() && strokeInProgress && strokePage == curPageIdx)
        strokeInProgress->paint(device, pageOrigin.x(), pageOrigin.y(), pageSize.width(), pageSize.height());
}

void WidgetWhiteBoard::paintEvent(QPaintEvent *)
{
    paintBoard(this, true);
    // A paint may be the first after the last render arrived, so completion is checked here too.
    announceIfDone();
}

void WidgetWhiteBoard::paintUncached(QPaintDevice *device)
{
    // The uncached path waits only for the page image, since it paints every unit directly.
    finishPageImage();
    paintBoard(device, false);
}

void WidgetWhiteBoard::paintCached(QPaintDevice *device)
{
    // Blocks for both the page and the layer, so the cached paint is complete.
    finishRendering();
    paintBoard(device, true);
}

QImage WidgetWhiteBoard::renderedPage()
{
    finishRendering();
    // The whole board is painted into a premultiplied ARGB image of the widget's size, and only
    // the page's rect is returned.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    paintBoard(&image, true);
    return image.copy(QRect(pageOrigin, pageSize));
}

// ---------------------------------------------------------------- page view

int WidgetWhiteBoard::pageCount() const
{
    return pages.count();
}

float WidgetWhiteBoard::fitScaleOf(int pageIdx) const
{
    return pages.fitScale(pageIdx, size());
}

float WidgetWhiteBoard::fitScale() const
{
    return fitScaleOf(curPageIdx);
}

bool WidgetWhiteBoard::gotoPage(int pageIdx)
{
    return gotoPage(pageIdx, scale);
}

bool WidgetWhiteBoard::gotoPage(int pageIdx, float newScale)
{
    return showPage(pageIdx, newScale, false);
}

bool WidgetWhiteBoard::isPageImageCurrent() const
{
    return imagePage == curPageIdx && imageScale == scale;
}

bool WidgetWhiteBoard::showPage(int pageIdx, float newScale, bool force)
{
    // Out-of-range indices, such as a turn message beyond the document, return false and change
    // nothing.
    if (pageIdx < 0 || pageIdx >= pages.count())
        return false;
    qInfo().noquote() << QStringLiteral("gotoPage, curPageIdx:%1, pageIdx:%2 scale:%3")
                             .arg(curPageIdx)
                             .arg(pageIdx)
                             .arg(shortNumber(newScale));
    // A new document, or a page size never set, forces a full show even for the same index and
    // scale.
    force = force || documentChanged || pageSize.isEmpty();
    if (!force && pageIdx == curPageIdx && newScale == scale)
        return true;
    // Nothing sensible to show at a zoom of nothing (an empty view).
    if (!(newScale > 0) || !std::isfinite(newScale))
        return false;
    // The size is known at once; the pixels follow from the render thread.
    const QSize newSize = pages.imageSize(pageIdx, newScale);
    // A page whose size is empty at this scale is refused before any state changes.
    if (newSize.isEmpty())
        return false;
    // The page left stays at hand for a turn back.
    if (prerenderEnabled && !documentChanged && isPageImageCurrent() && !pageImage.isNull() && scale == newScale
        && curPageIdx != pageIdx) {
        // The cache holds images of a single scale: keeping an image at a new scale empties it
        // first.
        if (prerenderedScale != newScale) {
            prerendered.clear();
            prerenderedScale = newScale;
        }
        // The page being left stays only if it neighbours the new one; schedulePrerender drops it
        // when the jump was larger.
        prerendered.insert(curPageIdx, pageImage);
    }
    documentChanged = false;
    curPageIdx = pageIdx;
    scale = newScale;
    pageSize = newSize;
    // A neighbour rendered ahead is shown at once; otherwise the renderer is asked for the page,
    // and the old image, now for another page, is left out by scene because imagePage differs.
    if (prerenderedScale == newScale && prerendered.contains(pageIdx)) {
        pageImage = prerendered.value(pageIdx);
        imagePage = pageIdx;
        imageScale = newScale;
    } else {
        pageRenderer.request(pageIdx, newScale, PageRenderer::Shown);
    }
    // Placement uses the new pageSize, so it has to follow the size assignment.
    placePage();
    invalidateLayer();
    update();
    // Page numbers are 1-based on display: index 0 of 12 shows as 01/12.
    emit returnPageNum(curPageIdx + 1, pages.count());
    schedulePrerender();
    return true;
}

void WidgetWhiteBoard::acceptPageImage(int generation, int page, float pageScale, const QImage &image)
{
    // Answers from an earlier document's generation, or any arriving after the document was
    // dropped, are ignored.
    if (generation != pageRenderer.generation() || pages.isEmpty())
        return;
    if (page == curPageIdx && pageScale == scale) {
        // A duplicate, such as a prerendered copy already shown, is ignored so the layer is not
        // rebuilt.
        if (isPageImageCurrent())
            return;
        // A page that cannot be rendered stays white; its units still show.
        if (image.isNull())
            qWarning("page %d cannot be shown at scale %g", page + 1, double(pageScale));
        // A null image is stored too; it marks the page as rendered so rendering can finish.
        pageImage = image;
        imagePage = page;
        imageScale = pageScale;
        invalidateLayer();
        update();
        // ensureLayer returns early until the page image is current, so the layer is requested
        // now.
        ensureLayer();
        announceIfDone();
        return;
    }
    // A neighbour rendered ahead; anything else is for a page no longer
    // shown and is dropped.
    if (image.isNull() || !prerenderEnabled || pageScale != scale || qAbs(page - curPageIdx) != 1)
        return;
    // Neighbours are kept only at the shown scale; the first one at a new scale clears the others.
    if (prerenderedScale != scale) {
        prerendered.clear();
        prerenderedScale = scale;
    }
    prerendered.insert(page, image);
}

void WidgetWhiteBoard::placePage()
{
    const auto placeAxis = [](int view, int image, QScrollBar *bar, int &origin) {
        if (view < image) {
            // On one axis, a page larger than the view keeps its scroll position as a fraction of
            // the old range. A page that fits is centred and its bar hidden. A view of 800 with a
            // page of 1200, placed for the first time, gets origin -200 and a bar value of 200 out
            // of 400.
            const float ratio = bar->maximum() > 0 ? float(bar->value()) / float(bar->maximum()) : 0.f;
            // A hidden bar, or one at its start, gives the centred position, as when the page
            // first outgrows the view.
            if (bar->isHidden() || ratio == 0.f)
                origin = (view - image) / 2;
            else
                origin = int((view - image) * ratio);
            bar->setMaximum(image - view);
            bar->setPageStep(view);
            // The bar's value is the negated origin, matching origin = -position in scrollPage.
            bar->setValue(-origin);
            bar->show();
        } else {
            origin = (view - image) / 2;
            bar->hide();
        }
    };
    int x = pageOrigin.x();
    int y = pageOrigin.y();
    placeAxis(width(), pageSize.width(), ui->horizontalScrollBar, x);
    placeAxis(height(), pageSize.height(), ui->verticalScrollBar, y);
    pageOrigin = QPoint(x, y);
}

void WidgetWhiteBoard::schedulePrerender()
{
    if (!prerenderEnabled || pages.isEmpty())
        return;
    if (prerenderedScale != scale) {
        prerendered.clear();
        prerenderedScale = scale;
    }
    // Only the neighbours of the shown page are kept.
    for (auto it = prerendered.begin(); it != prerendered.end();) {
        // Only neighbours stay: after a move from page 5 to 6, page 4 is dropped and pages 5 and 7
        // are kept.
        if (qAbs(it.key() - curPageIdx) > 1)
            it = prerendered.erase(it);
        else
            ++it;
    }
    // They wait on the render thread behind the shown page.
    const std::pair<int, PageRenderer::Lane> neighbours[] = { { curPageIdx + 1, PageRenderer::Next },
                                                              { curPageIdx - 1, PageRenderer::Previous } };
    // Each missing neighbour in range is requested at the current scale; the answers come back
    // through acceptPageImage.
    for (const auto &neighbour : neighbours) {
        const int page = neighbour.first;
        if (page >= 0 && page < pages.count() && !prerendered.contains(page))
            pageRenderer.request(page, scale, neighbour.second);
    }
}

void WidgetWhiteBoard::forgetPrerendered()
{
    prerendered.clear();
    // With the cache empty and its scale at zero, the next neighbour kept sets the cache's scale
    // anew.
    prerenderedScale = 0;
}

bool WidgetWhiteBoard::hasPrerenderedPage(int pageIdx) const
{
    return prerenderedScale == scale && prerendered.contains(pageIdx);
}

void WidgetWhiteBoard::openPdfInBackground(const QString &filePath)
{
    openInBackground(filePath, OpenedFrom::Caller);
}

void WidgetWhiteBoard::openInBackground(const QString &filePath, OpenedFrom from)
{
    // The current document is dropped first; the answer arrives in documentOpened, which also
    // reports to the path that started the open.
    dropDocument();
    opening = true;
    openingPath = filePath;
    openingFrom = from;
    pageRenderer.open(filePath, size());
}

bool WidgetWhiteBoard::openPdf(const QString &filePath)
{
    dropDocument();
    // The synchronous variant: it blocks in openAndWait and applies the result directly.
    return applyDocument(filePath, pageRenderer.openAndWait(filePath, size()));
}

void WidgetWhiteBoard::documentOpened(int generation, const DocumentPages &opened)
{
    // Answers after a newer open, a close or a synchronous open are ignored, since each of those
    // resets opening or the generation.
    if (!opening || generation != pageRenderer.generation())
        return;
    // Cleared before applying, since applyDocument may drop the document again.
    opening = false;
    const QString filePath = openingPath;
    const bool shown = applyDocument(filePath, opened);
    switch (openingFrom) {
    case OpenedFrom::Cache: cachedDocumentOpened(shown, filePath); break;
    case OpenedFrom::Download: downloadedDocumentOpened(shown, filePath); break;
    case OpenedFrom::Caller: break;
    }
    emit signal_documentOpened(shown);
}

bool WidgetWhiteBoard::applyDocument(const QString &filePath, const DocumentPages &opened)
{
    // A file that is no PDF, or whose first page cannot be read (a broken
    // or cyclic page tree), would only ever show grey: it does not count
    // as opened.
    if (opened.isEmpty()) {
        qCritical().noquote() << QStringLiteral("<pdf> %1 cannot be opened or its first page cannot be read").arg(filePath);
        dropDocument();
        return false;
    }
    pages = opened;
    forgetPrerendered();
    // Units received for pages this document does not have are dropped.
    for (auto it = drawUnitsByPage.begin(); it != drawUnitsByPage.end();) {
        if (isReceivedPage(it.key())) {
            ++it;
            continue;
        }
        deleteUnits(*it);
        it = drawUnitsByPage.erase(it);
    }
    // documentChanged forces showPage to show the first page fully and keeps the old document's
    // image out of the prerender cache.
    documentChanged = true;
    curPageIdx = 0;
    staleLayer = QImage();
    pageImage = QImage();
    imagePage = -1;
    pageSize = QSize();
    invalidateLayer();
    // A view of no size shows nothing yet; the first resize renders.
    if (width() <= 0 || height() <= 0)
        return true;
    // Shown at the fit scale of page 0 for the current size.
    if (showPage(0, fitScaleOf(0), true))
        return true;
    qCritical().noquote() << QStringLiteral("<pdf> first page of %1 cannot be shown").arg(filePath);
    dropDocument();
    return false;
}

void WidgetWhiteBoard::showPageNum(int pageNum, int totalNum)
{
    // The page number is padded to two digits: 3 of 12 shows as 03/12.
    ui->btnPageNum->setText(QStringLiteral("%1/%2").arg(pageNum, 2, 10, QLatin1Char('0')).arg(totalNum));
}

void WidgetWhiteBoard::on_btnZoomIn_clicked()
{
    const float fit = fitScale();
    // Zooms in by steps of 10, capped at twice the fit scale: with fit 80 and scale 155, 165 is
    // capped to 160.
    float newScale = scale + 10;
    if (newScale > 2 * fit)
        newScale = 2 * fit;
    gotoPage(curPageIdx, newScale);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_doc_zoom_in"),
                                     QStringLiteral("{rate:%1}").arg(shortNumber(newScale)));
}

void WidgetWhiteBoard::on_btnZoomOut_clicked()
{
    const float fit = fitScale();
    // Zooms out by steps of 10, floored at half the fit scale: with fit 80 and scale 45, 35
    // becomes 40.
    float newScale = scale - 10;
    if (newScale < 0.5f * fit)
        newScale = 0.5f * fit;
    ActionLog::instance()->ClickInfo(QStringLiteral("click_doc_zoom_out"),
                                     QStringLiteral("{rate:%1}").arg(shortNumber(newScale)));
    gotoPage(curPageIdx, newScale);
}

void WidgetWhiteBoard::on_btnZoomReset_clicked()
{
    const float fit = fitScale();
    ActionLog::instance()->ClickInfo(QStringLiteral("click_doc_zoom_reset"),
                                     QStringLiteral("{rate:%1}").arg(shortNumber(fit)));
    gotoPage(curPageIdx, fit);
}

void WidgetWhiteBoard::on_btnNextPage_clicked()
{
    // On the last page, gotoPage returns false and nothing changes; the click is logged anyway.
    gotoPage(curPageIdx + 1, scale);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_next_page"), QStringLiteral("page:%1").arg(curPageIdx + 1));
    qInfo("clicked next page, pageIdx:%d", curPageIdx + 1);
}

void WidgetWhiteBoard::on_btnPrePage_clicked()
{
    gotoPage(curPageIdx - 1, scale);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_pre_page"), QStringLiteral("{page:%1}").arg(curPageIdx - 1));
    qInfo("clicked pre page, pageIdx:%d", curPageIdx - 1);
}

void WidgetWhiteBoard::resizeEvent(QResizeEvent *event)
{
    IWidget::resizeEvent(event);
    // The current layer is kept as a picture to stretch before invalidation, so the board shows
    // something while the layer for the new size is built.
    keepLayerForResize();
    invalidateLayer();
    if (pages.isEmpty())
        return;
    // A document opened while the view had no size is rendered now.
    showPage(curPageIdx, fitScale(), pageSize.isEmpty() || documentChanged);
    // The scroll bars are placed again for the new size even when showPage returned early because
    // the page and scale had not changed.
    if (!pageSize.isEmpty())
        placePage();
}

void WidgetWhiteBoard::scrollPage(Qt::Orientation orientation, int position)
{
    if (orientation == Qt::Horizontal)
        pageOrigin.setX(-position);
    else
        pageOrigin.setY(-position);
    // Scrolling moves the page under the layer, so the layer has to be built again for the new
    // origin.
    invalidateLayer();
    update();
}

void WidgetWhiteBoard::on_horizontalScrollBar_sliderMoved(int position)
{
    scrollPage(Qt::Horizontal, position);
    qDebug() << "pos:" << position;
}

void WidgetWhiteBoard::on_verticalScrollBar_sliderMoved(int position)
{
    scrollPage(Qt::Vertical, position);
    qDebug() << "pos:" << position;
}

void WidgetWhiteBoard::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const bool horizontal = delta.x() != 0 && delta.y() == 0;
    QScrollBar *bar = horizontal ? ui->horizontalScrollBar : ui->verticalScrollBar;
    if (bar->isHidden())
        return;
    // Only whole notches count: an angle delta of 240 gives two steps of 120 pixels, and a smaller
    // delta, as from a fine-grained device, gives zero steps and no scroll.
    const int steps = (horizontal ? delta.x() : delta.y()) / 120;
    // Scrolling down gives a negative delta and so raises the value, clamped to the bar's range.
    const int value = qBound(0, bar->value() - steps * 120, bar->maximum());
    bar->setValue(value);
    scrollPage(horizontal ? Qt::Horizontal : Qt::Vertical, value);
}

void WidgetWhiteBoard::slot_keyPressEvent(QKeyEvent *event)
{
    if (!event)
        return;
    // Arrow keys from the application-wide key queue: left and right turn pages, up and down zoom.
    switch (event->key()) {
    case Qt::Key_Left: on_btnPrePage_clicked(); break;
    case Qt::Key_Right: on_btnNextPage_clicked(); break;
    case Qt::Key_Up: on_btnZoomIn_clicked(); break;
    case Qt::Key_Down: on_btnZoomOut_clicked(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- messages

void WidgetWhiteBoard::sendDrawUnit(DrawUnit *unit, int pageIdx, int maxPoints)
{
    if (!unit)
        return;
    // A long stroke goes out as several messages of at most maxPoints points each.
    const QVector<DrawUnitData> messages =
        WhiteboardMsgUtil::splitStroke(*unit, pageIdx, classId, materialId, maxPoints);
    for (const DrawUnitData &data : messages)
        sendDrawMsg(data);
}

WBTextData WidgetWhiteBoard::getWBTextData(const TextUnit &unit, int pageIdx) const
{
    return WhiteboardMsgUtil::getWBTextData(unit, pageIdx, classId);
}

void WidgetWhiteBoard::sendDrawMsg(DrawUnitData data)
{
    SendAndReceiveMsg::instance()->sendMsg(data, IM_WBDraw, currentUid());
}

void WidgetWhiteBoard::sendInputTextMsg(WBTextData data)
{
    SendAndReceiveMsg::instance()->sendMsg(data, IM_WBText, currentUid());
}

void WidgetWhiteBoard::sendErasureMsg()
{
    ErasureData data;
    data.classid = classId;
    data.mtlid = materialId;
    // Pages are 1-based on the wire; received ones are converted back by pageIndexFromWire.
    data.toPage = curPageIdx + 1;
    sendErasureMsg(data);
}

void WidgetWhiteBoard::sendErasureMsg(ErasureData data)
{
    SendAndReceiveMsg::instance()->sendMsg(data, IM_WBErasure, currentUid());
}

void WidgetWhiteBoard::sendTurnToPage(int page)
{
    TurnToPageData data;
    data.classid = classId;
    data.mtlid = materialId;
    data.prePage = 0;
    data.toPage = page;
    sendTurnToPageMsg(data);
}

void WidgetWhiteBoard::sendTurnToPageMsg(TurnToPageData data)
{
    SendAndReceiveMsg::instance()->sendMsg(data, IM_WBPage, currentUid());
}

void WidgetWhiteBoard::pageUnitsChanged(int page)
{
    if (page == curPageIdx)
        update();
}

void WidgetWhiteBoard::storeReceivedUnit(const ImMsgInfo &info, DrawLayer *unit, int page)
{
    if (!unit)
        return;
    // Negative pages, or pages outside the document, are refused before any limit is checked.
    if (!isReceivedPage(page)) {
        qWarning("received draw unit outside the document ignored");
        delete unit;
        return;
    }
    const QVector<DrawLayer *> units = drawUnitsByPage.value(page);
    const qint64 weight = unit->paintWeight();
    // Three limits bound what others can add: units per page, weight per page and the weight of
    // the whole board; a unit breaking any of them is deleted.
    if (units.size() >= maxPageUnits || weightOf(units) + weight > maxPageWeight || boardWeight + weight > maxBoardWeight) {
        qWarning("received draw unit dropped: page %d holds %d units, the board weighs %lld", page + 1,
                 int(units.size()), boardWeight);
        delete unit;
        return;
    }
    // addDrawUnit takes ownership; unitReceived does nothing here.
    addDrawUnit(page, unit);
    pageUnitsChanged(page);
    unitReceived(info, page);
}

bool WidgetWhiteBoard::isReceivedPage(int page) const
{
    // Before a document is open, any non-negative page is accepted; applyDocument removes the
    // excess once the count is known.
    return page >= 0 && (pages.isEmpty() || page < pages.count());
}

void WidgetWhiteBoard::unitReceived(const ImMsgInfo &, int)
{
}

void WidgetWhiteBoard::slot_receiveDrawMsg(ImMsgInfo info, DrawUnitData data)
{
    int page = 0;
    // The parser fills in page; a null unit is handled in storeReceivedUnit.
    DrawLayer *unit = WhiteboardMsgUtil::createDrawUnitFromJson(info, data, page);
    storeReceivedUnit(info, unit, page);
    qInfo().noquote() << QStringLiteral("pageNum:%1 uid:%2 classId:%3").arg(data.atPage).arg(info.uid, data.classid);
}

void WidgetWhiteBoard::slot_receiveWBTextMsg(ImMsgInfo info, WBTextData data)
{
    int page = 0;
    DrawLayer *unit = WhiteboardMsgUtil::createTextUnitFromJson(info, data, page);
    storeReceivedUnit(info, unit, page);
    qInfo().noquote() << QStringLiteral("pageNum:%1 uid:%2 classId:%3").arg(data.page).arg(info.uid, data.classid);
}

void WidgetWhiteBoard::slot_receiveErasureMsg(ImMsgInfo info, ErasureData data)
{
    const int page = WhiteboardMsgUtil::pageIndexFromWire(data.toPage);
    if (!isReceivedPage(page)) {
        qWarning("received erasure of page %d outside the document ignored", data.toPage);
        return;
    }
    // The teacher's erasure clears the page, anybody else's their own units.
    if (!info.uid.isEmpty() && info.uid == teacherUid())
        clearPageDrawUnits(page);
    else
        removeUserDrawUnits(info.uid, page);
    if (page == curPageIdx)
        update();
    qInfo().noquote() << QStringLiteral("page:%1  classId:%2").arg(data.toPage).arg(data.classid);
}

void WidgetWhiteBoard::slot_receiveTurnToPageMsg(ImMsgInfo info, TurnToPageData data)
{
    const QString teacher = teacherUid();
    // Only the teacher turns pages for everyone; while no teacher is known, no turn message is
    // followed.
    if (teacher.isEmpty() || info.uid != teacher)
        return;
    // Out-of-range pages are refused by showPage.
    gotoPage(WhiteboardMsgUtil::pageIndexFromWire(data.toPage));
}

// ---------------------------------------------------------------- download

bool WidgetWhiteBoard::isAlreadyDownloaded(QString &filePath) const
{
    // Looks for a cached copy under the plain address, then its https form, then the proxy form;
    // the first one found fills filePath.
    const QString folder = getResourceDownloadPath();
    QString https = pdfUrl;
    https.replace(QLatin1String("http://"), QLatin1String("https://"));
    for (const QString &url : { pdfUrl, https, getProxyUrl(pdfUrl) }) {
        if (url.trimmed().isEmpty())
            continue;
        if (NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(url, folder)) {
            qInfo().noquote() << QStringLiteral("<MaterialDownload> already downloaded file of url:%1").arg(url);
            filePath = NetWorkDownloadReplyHolder::getFilePath(url, folder);
            return true;
        }
    }
    return false;
}

void WidgetWhiteBoard::downloadPdf()
{
    QString filePath;
    if (isAlreadyDownloaded(filePath)) {
        qInfo().noquote() << QStringLiteral("<MaterialDownload> already downloaded file, fileName:%1").arg(filePath);
        // A cached file is opened without any transfer; cachedDocumentOpened handles the result.
        openInBackground(filePath, OpenedFrom::Cache);
        return;
    }
    transfer = Transfer::Plain;
    downloadPdf(pdfUrl);
}

void WidgetWhiteBoard::cachedDocumentOpened(bool opened, const QString &filePath)
{
    if (opened) {
        loading->setLoadingState(LoadingWidget::StateHidden);
        return;
    }
    // A cached file that does not open is damaged: fetch it again.
    qCritical().noquote() << QStringLiteral("<MaterialDownload> cached file does not open, removed:%1").arg(filePath);
    // Removed so that the next isAlreadyDownloaded does not find the damaged file again.
    QFile::remove(filePath);
    transfer = Transfer::Plain;
    downloadPdf(pdfUrl);
}

void WidgetWhiteBoard::downloadPdf(const QString &url)
{
    if (url.trimmed().isEmpty()) {
        qWarning("pdf url is empty.");
        ActionLog::instance()->ErrorInfo(QStringLiteral("<MaterialDownload> class_download_pdf_fail"),
                                         QStringLiteral("url:empty"));
        loading->setLoadingState(LoadingWidget::StateNoData);
        return;
    }
    downloadUrl = url;
    ActionLog::instance()->NormalInfo(QStringLiteral("class_download_pdf_start"), QStringLiteral("{url:%1}").arg(url));
    qInfo().noquote() << QStringLiteral("<MaterialDownload> downloadPdf url:%1").arg(url);
    // The watchdog and the progress time restart with each attempt, so every attempt gets the full
    // timeout.
    downloadWatchdog.start(Durations::ms(kWatchdogMs));
    lastProgressTime = TimeUtility::currentSecsSinceEpoch();
    startTransfer(url);
}

void WidgetWhiteBoard::startTransfer(const QString &url)
{
    // Any previous transfer is aborted and disconnected before the next one starts.
    dropHolder();
    downloadHolder = DownloadUtil::downloadPdf(this, url);
    connectHolder(downloadHolder);
    // Counts attempts since the last reload; slot_onFailure turns to the proxy once the count
    // exceeds one.
    ++downloadTimes;
}

void WidgetWhiteBoard::connectHolder(NetWorkDownloadReplyHolder *holder)
{
    if (!holder)
        return;
    // Only the current transfer is listened to: a failed transfer that
    // finishes after the next one started must not change its state.
    const auto current = [this, holder] { return holder == downloadHolder.data(); };
    // Each signal is checked against the holder that is current when it fires, not the one current
    // when it was connected.
    connect(holder, &NetWorkDownloadReplyHolder::signal_onStart, this, [this, current] {
        if (current())
            slot_onStart();
    });
    connect(holder, &NetWorkDownloadReplyHolder::signal_downloadProgress, this,
            [this, current](double percent, qlonglong received, qlonglong total) {
                if (current())
                    slot_downloadProgress(percent, received, total);
            });
    connect(holder, &NetWorkDownloadReplyHolder::signal_onSuccess, this, [this, current](QString filePath) {
        if (current())
            slot_onSuccess(filePath);
    });
    connect(holder, &NetWorkDownloadReplyHolder::signal_onFailure, this, [this, current](int errorCode) {
        if (current())
            slot_onFailure(errorCode);
    });
    connect(holder, &NetWorkDownloadReplyHolder::signal_onFinish, this, [this, current] {
        if (current())
            slot_onFinish();
    });
}

void WidgetWhiteBoard::updateDownloadProgressText(double percent)
{
    const QString word = Translatelanguage::instance()->getText(
        bUseProxy ? QStringLiteral("proxyDownloadingMaterial") : QStringLiteral("downloadingMaterial"));
    loading->setStateText(word + QStringLiteral(" [%1%]").arg(int(percent)), LoadingWidget::StateLoading);
}

void WidgetWhiteBoard::slot_onStart()
{
    qInfo("slot_onStart");
    updateDownloadProgressText(0);
    loading->setLoadingState(LoadingWidget::StateLoading);
}

void WidgetWhiteBoard::slot_downloadProgress(double percent, qlonglong bytesReceived, qlonglong bytesTotal)
{
    // Only growth in received bytes counts as progress; repeated signals with the same count leave
    // the stall clock running.
    if (bytesReceived > lastBytesReceived)
        lastProgressTime = TimeUtility::currentSecsSinceEpoch();
    // A non-finite percent, as when the total is unknown, shows as 0.
    updateDownloadProgressText(std::isfinite(percent) ? percent : 0);
    lastBytesReceived = bytesReceived;
    qInfo().noquote() << QStringLiteral("<MaterialDownload> download process:%1% [ %2kb/%3kb ]")
                             .arg(shortNumber(percent))
                             .arg(bytesReceived)
                             .arg(bytesTotal);
}

void WidgetWhiteBoard::slot_checkDownloadding()
{
    const qint64 timeout = Singleton<AppContext>::instance()->getDownloadTimeout();
    // Seconds since the last byte arrived; at or above the configured timeout, the transfer counts
    // as stalled.
    const qint64 stagnant = TimeUtility::currentSecsSinceEpoch() - lastProgressTime;
    if (stagnant < timeout)
        return;
    qInfo().noquote() << QStringLiteral("<MaterialDownload> stagnate is timeout. stagnateTime:%1, timeout:%2")
                             .arg(stagnant)
                             .arg(timeout);
    // A stalled direct transfer moves to the proxy; a stalled proxy transfer gives up.
    if (!bUseProxy) {
        dropHolder();
        proxyDownloadPdf();
        return;
    }
    failDownload(QStringLiteral("stalled"));
}

void WidgetWhiteBoard::failDownload(const QString &reason)
{
    loading->restoreStateText(LoadingWidget::StateNetworkFailure);
    loading->setLoadingState(LoadingWidget::StateNetworkFailure);
    qCritical().noquote() << QStringLiteral("<MaterialDownload> download pdf file through proxy is error! bUseProxy:%1")
                                 .arg(bUseProxy);
    qInfo().noquote() << QStringLiteral("<MaterialDownload> courseware download given up: %1").arg(reason);
    downloadWatchdog.stop();
    dropHolder();
    // Reset so that a reload starts without the proxy.
    bUseProxy = false;
}

void WidgetWhiteBoard::dropHolder()
{
    if (!downloadHolder)
        return;
    // Whatever the transfer before this one still says is not heard.
    downloadHolder->disconnect(this);
    downloadHolder->abort();
    downloadHolder->deleteLater();
    downloadHolder = nullptr;
}

void WidgetWhiteBoard::proxyDownloadPdf()
{
    bUseProxy = true;
    transfer = Transfer::Proxy;
    qInfo().noquote() << QStringLiteral("<MaterialDownload> download material use proxy server. bUseProxy:%1").arg(bUseProxy);
    // With no proxy configured, getProxyUrl returns the address unchanged, so the proxy attempt
    // fetches the plain address again.
    const QString proxied = getProxyUrl(pdfUrl);
    if (!proxied.isEmpty())
        downloadPdf(proxied);
    else
        failDownload(QStringLiteral("no url"));
}

QString WidgetWhiteBoard::getProxyUrl(const QString &url) const
{
    const QString proxy = Singleton<AppContext>::instance()->getProxyServer();
    if (proxy.isEmpty())
        return url;
    // The proxy is prefixed to whatever follows the first domain.length() characters of the
    // address.
    const QString domain = StringUtility::findDomain(url);
    const QString proxied = proxy + url.mid(domain.length());
    qInfo().noquote() << QStringLiteral("getProxyUrl, proxyServer:%1, url:%2, proxyUrl:%3").arg(proxy, url, proxied);
    return proxied;
}

void WidgetWhiteBoard::slot_onSuccess(QString filePath)
{
    downloadWatchdog.stop();
    openInBackground(filePath, OpenedFrom::Download);
}

void WidgetWhiteBoard::downloadedDocumentOpened(bool opened, const QString &filePath)
{
    if (!opened) {
        // Downloaded but not a courseware we can show: say so, and fetch it
        // anew next time instead of reusing it.
        qCritical().noquote() << QStringLiteral("<MaterialDownload> downloaded file does not open:%1").arg(filePath);
        ActionLog::instance()->ErrorInfo(QStringLiteral("class_download_pdf_fail"),
                                         QStringLiteral("url:%1,error:unreadable").arg(downloadUrl));
        QFile::remove(filePath);
        bUseProxy = false;
        // The network did its part: the panel says what is wrong instead
        // of blaming it. Its reload fetches the file again, which may have
        // been replaced on the server meanwhile.
        loading->setStateText(Translatelanguage::instance()->getText(QStringLiteral("coursewareunreadable")),
                              LoadingWidget::StateNetworkFailure);
        loading->setLoadingState(LoadingWidget::StateNetworkFailure);
        return;
    }
    qInfo().noquote() << QStringLiteral("<MaterialDownload> download %1 is success!").arg(filePath);
    ActionLog::instance()->NormalInfo(QStringLiteral("class_download_pdf_finish"),
                                      QStringLiteral("{url:%1,filePath:%2}").arg(downloadUrl, filePath));
    loading->setLoadingState(LoadingWidget::StateHidden);
}

void WidgetWhiteBoard::slot_onFailure(int errorCode)
{
    qCritical().noquote() << QStringLiteral("<MaterialDownload> %1th times to download pdf file is error! error code:%2, url:%3")
                                 .arg(downloadTimes)
                                 .arg(errorCode)
                                 .arg(downloadUrl);
    ActionLog::instance()->ErrorInfo(QStringLiteral("class_download_pdf_fail"),
                                     QStringLiteral("url:%1,error:%2").arg(downloadUrl).arg(errorCode));
    // Failures are handled in order: the plain address is retried once as https, then the proxy is
    // tried, and a proxy failure gives up.
    if (bUseProxy || transfer == Transfer::Proxy) {
        failDownload(QStringLiteral("error %1").arg(errorCode));
        return;
    }
    // A failed https attempt, or any second failure, goes to the proxy.
    if (transfer == Transfer::Https || downloadTimes > 1) {
        proxyDownloadPdf();
        return;
    }
    transfer = Transfer::Https;
    QString https = pdfUrl;
    https.replace(QLatin1String("http://"), QLatin1String("https://"));
    downloadPdf(https);
}

void WidgetWhiteBoard::slot_onFinish()
{
    qInfo().noquote() << QStringLiteral("<MaterialDownload> download pdf fininshed, bUseProxy:%1").arg(bUseProxy);
    bUseProxy = false;
}

void WidgetWhiteBoard::slot_reDownload()
{
    // A reload starts over: the attempt count, proxy flag and transfer kind are reset, and the
    // cache is checked again first.
    downloadTimes = 0;
    bUseProxy = false;
    transfer = Transfer::Plain;
    downloadPdf();
}
