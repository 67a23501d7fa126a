/*
 * The award page. It paints a scaled background and a rotating light picture behind the student
 * tiles, and places a prize animation over a student's award tile. The pictures are decoded once
 * on a background queue and handed to setBackdrop. Until then, paintEvent skips each missing
 * picture. buildTiles wraps the roster's video tiles into award tiles inside m_area, which
 * setPrizeArea must set first. showPrize keeps at most one animation per uid, and the last prize
 * kept in the roster is shown again without animation on every show and resize. A precise timer
 * turns the light by repainting only the light's square. The angle comes from elapsed time, not
 * from a tick count.
 */
#include "prizemodel.h"

#include "utility/appdirs.h"
#include "utility/backgroundqueue.h"
#include "utility/translatelanguage.h"
#include "utility/userinfo.h"
#include "widget/modelwidgetvideo.h"
#include "widget/prizemodelanimation.h"
#include "widget/widgetclassroom.h"
#include "widget/widgetvideoitem.h"
#include "widget/widgetvideoitemlist.h"

#include <QDebug>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace {

// The distance from the picture's centre to the farthest corner of any
// pixel that is not fully transparent: whatever the angle, nothing of the
// picture turned round its centre lies farther out.
double coloredReach(const QImage &picture)
{
    // ARGB32 so each pixel's alpha can be read straight from the scan line, whatever the source
    // format.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const double centreX = image.width() / 2.0;
    const double centreY = image.height() / 2.0;
    double farthest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Each pixel spans y..y+1, so its farther edge from the centre counts. In a 4×4 image with
        // centre (2,2), pixel (0,0) gives dx = dy = 2 and reach √8 ≈ 2.83.
        const double dy = qMax(std::abs(y - centreY), std::abs(y + 1 - centreY));
        for (int x = 0; x < image.width(); ++x) {
            // Only fully transparent pixels are skipped; an image with none left gives 0.
            if (qAlpha(line[x]) == 0)
                continue;
            const double dx = qMax(std::abs(x - centreX), std::abs(x + 1 - centreX));
            farthest = qMax(farthest, dx * dx + dy * dy);
        }
    }
    return std::sqrt(farthest);
}

} // namespace

PrizeModel::PrizeModel(QWidget *parent)
    : WidgetClassMode(parent)
    , videoItemList(new WidgetVideoItemList)
{
    // The backdrop's pictures are large: decoded, scaled and measured on a
    // worker while the classroom opens; the page paints them once they are
    // here (the award page is not the first one shown).
    BackgroundQueue::pictures()->run<Backdrop>(&PrizeModel::readBackdrop, this,
                                                 [this](const Backdrop &backdrop) { setBackdrop(backdrop); });
    // The light clock starts at construction, so the angle keeps running even while the page is
    // hidden and the timer is stopped.
    setClassMode(PrizeMode);
    m_lightTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lightTimer, &QTimer::timeout, this, &PrizeModel::turnLight);
    m_lightClock.start();
}

PrizeModel::~PrizeModel()
{
    // The tile list has no Qt parent and is owned here.
    delete videoItemList;
}

PrizeModel::Backdrop PrizeModel::readBackdrop()
{
    // The same pictures for every page of the process: read once (a caller
    // that comes meanwhile waits for that read).
    static const Backdrop read = decodeBackdrop();
    return read;
}

PrizeModel::Backdrop PrizeModel::decodeBackdrop()
{
    Backdrop backdrop;
    backdrop.background = QImage(QStringLiteral(":/image/background/background.png"));
    const QImage light(QStringLiteral(":/image/background/light.png"));
    if (!light.isNull()) {
        // Drawn at half its size: scaled once here instead of at every frame.
        backdrop.light = light.scaled(light.width() / 2, light.height() / 2, Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation);
        // Measured on the half-size picture that is actually drawn.
        backdrop.lightReach = coloredReach(backdrop.light);
    }
    return backdrop;
}

void PrizeModel::setBackdrop(const Backdrop &backdrop)
{
    m_background = backdrop.background;
    // Clears the cached scaled background, so the next paint rescales the new picture.
    m_scaledBackground = QPixmap();
    m_light = QPixmap::fromImage(backdrop.light);
    m_lightReach = backdrop.lightReach;
    update();
}

bool PrizeModel::hasBackdrop() const
{
    // Both pictures are needed; a missing light file leaves the light null.
    return !m_background.isNull() && !m_light.isNull();
}

QString PrizeModel::prizePicture(int prizeId)
{
    static const char *const names[] = { "crown_big.png", "medal_big.png", "flower_big.png",
                                         "doll_big.png",  "car_big.png",   "ball_big.png" };
    // Only ids 1 to 6 have a picture; any other gives an empty path, and showPrize then skips the
    // animation.
    if (prizeId < 1 || prizeId > 6)
        return QString();
    return getResourcesDir() + QLatin1Char('/') + QLatin1String(names[prizeId - 1]);
}

int PrizeModel::prizeRestOffset(int prizeId)
{
    switch (prizeId) {
    case 2: return 110;
    case 4: return 90;
    default: return 100;
    }
}

void PrizeModel::enterMode(WidgetClassRoom *room, WidgetVideoItemList *classTiles)
{
    setFocus(Qt::OtherFocusReason);
    // Without a room, the roster and class id set earlier stay in use.
    if (room)
        setClassInfo(room->getUserList(), room->getClassId());
    if (!userList || !videoItemList) {
        qWarning("videoWidgets or videoWidgets is NULL.");
        return;
    }
    // With no class tiles, or none built yet, the tiles are built from the roster instead of being
    // reattached.
    if (!classTiles || videoItemList->count() == 0) {
        CreateVideo(*userList);
        return;
    }
    for (int i = 0; i < videoItemList->count(); ++i) {
        WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i);
        // The loop stops at the first missing tile; a tile whose view cannot be restored is
        // skipped without updating.
        if (!tile)
            break;
        if (!tile->restoreVideoView())
            continue;
        tile->muteVideo(false);
        const QString uid = tile->getUserInfo().uid;
        const bool inChannel = userList->getIsInChannel(uid);
        tile->muteVideo(!inChannel);
        tile->setAlertText(inChannel ? QString()
                                     : Translatelanguage::instance()->getText(QStringLiteral("notcomingyet")));
        qInfo() << "是否加入房间：" << inChannel;
        tile->hideTopBar();
        updateUserTile(uid);
    }
}

void PrizeModel::setClassInfo(UserList *roster, const QString &id)
{
    userList = roster;
    classId = id;
}

void PrizeModel::exitMode()
{
    // Only clears the video views; the tiles themselves and the award tiles stay.
    for (int i = videoItemList->count() - 1; i >= 0; --i) {
        if (WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i))
            tile->clearVideoView();
    }
}

void PrizeModel::destoryMode()
{
    exitMode();
}

bool PrizeModel::setVideoItemAttached(const QString &uid, bool attach)
{
    WidgetVideoItem *tile = videoItemList->getWidgetByUid(uid);
    if (!tile)
        return false;
    // Returns whatever the tile reports for the attach or clear; an unknown uid gives false.
    return attach ? tile->restoreVideoView() : tile->clearVideoView();
}

WidgetVideoItemList *PrizeModel::getVideoItemList()
{
    return videoItemList;
}

void PrizeModel::slot_onChannelUserJoined(const QString &uid)
{
    qInfo("videoTxt start slot_onChannelUserJoined, uid:%s", qUtf8Printable(uid));
    if (WidgetVideoItem *tile = videoItemList->getWidgetByUid(uid)) {
        qInfo("videoTxt pItem not NULL");
        tile->muteVideo(false);
        tile->setCropToFit(true);
        tile->restoreVideoView();
        tile->setStateFlag(true);
        tile->setAlertText(QString());
        tile->hideTopBar();
    }
    qInfo("videoTxt end slot_onChannelUserJoined, uid:%s", qUtf8Printable(uid));
}

void PrizeModel::slot_onChannelUserLeaved(const QString &uid)
{
    if (WidgetVideoItem *tile = videoItemList->getWidgetByUid(uid)) {
        tile->muteVideo(true);
        tile->setAlertText(tile->getUserInfo().userName
                           + Translatelanguage::instance()->getText(QStringLiteral("alreadyleftclassroom")));
        tile->clearVideoView();
        tile->setStateFlag(false);
    }
    qDebug().noquote() << QStringLiteral("slot_onChannelUserLeaved, uid:%1").arg(uid);
}

void PrizeModel::slot_onChannelUserDropped(const QString &uid)
{
    // Runs the full leave handling, then replaces only its alert text.
    slot_onChannelUserLeaved(uid);
    // The connection went, which may be the class's own: not a leave.
    if (WidgetVideoItem *tile = videoItemList->getWidgetByUid(uid))
        tile->setAlertText(tile->getUserInfo().userName
                           + Translatelanguage::instance()->getText(QStringLiteral("connectionlostclassroom")));
}

ModelWidgetVideo *PrizeModel::awardTile(const QString &uid) const
{
    // A linear search by uid; the first match wins and null means none.
    for (ModelWidgetVideo *tile : m_awardTiles) {
        if (tile->getUid() == uid)
            return tile;
    }
    return nullptr;
}

PrizeModelAnimation *PrizeModel::prizeAnimation(const QString &uid) const
{
    for (PrizeModelAnimation *animation : m_animations) {
        if (animation->getUid() == uid)
            return animation;
    }
    return nullptr;
}

void PrizeModel::setPrizeArea(QWidget *area, const QPointF &lightCentre)
{
    m_area = area;
    m_lightCentre = lightCentre;
}

void PrizeModel::buildTiles(const UserList &list)
{
    qInfo("CreateVideo()  this:%p", static_cast<void *>(this));
    // The items are created from the list passed in, not from userList.
    videoItemList->createItems(const_cast<UserList *>(&list), this);
    for (int i = 0; i < videoItemList->count(); ++i) {
        WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i);
        if (!tile)
            break;
        tile->muteVideo(false);
        // A tile whose view cannot be restored is left unplaced.
        if (!tile->restoreVideoView())
            continue;
        const UserInfo user = tile->getUserInfo();
        // The teacher's tile gets no alert and its own placement; students are placed with their
        // in-channel state.
        if (user.userType == UserInfo::Teacher) {
            tile->setAlertText(QString());
            placeTeacherTile(tile);
            continue;
        }
        tile->muteVideo(false);
        placeStudentTile(tile, list.getIsInChannel(user.uid));
    }
}

ModelWidgetVideo *PrizeModel::wrapInAwardTile(WidgetVideoItem *tile)
{
    // Parented to m_area, so setPrizeArea must come first. The list kept here lets awardTile find
    // the tile by uid.
    auto *awardTile = new ModelWidgetVideo(m_area);
    awardTile->addVideo(tile);
    const UserInfo user = tile->getUserInfo();
    awardTile->setName(user.userName);
    awardTile->setPraiseCount(user.likeNum);
    awardTile->setUid(user.uid);
    m_awardTiles.append(awardTile);
    return awardTile;
}

QPoint PrizeModel::mappedTilePoint(ModelWidgetVideo *tile) const
{
    return tile->mapTo(const_cast<PrizeModel *>(this), tile->pos());
}

bool PrizeModel::showPrize(ModelWidgetVideo *tile, int prizeId, bool animate)
{
    if (!tile || !m_area)
        return false;
    if (PrizeModelAnimation *previous = prizeAnimation(tile->getUid())) {
        // A running animation for this uid is kept and the new prize is refused; an idle one is
        // closed and replaced.
        if (!previous->isIdle())
            return false;
        m_animations.removeOne(previous);
        previous->close();
        previous->deleteLater();
    }
    auto *animation = new PrizeModelAnimation(m_area);
    animation->setUid(tile->getUid());
    m_animations.append(animation);
    animation->show();

    const QString path = prizePicture(prizeId);
    const QPoint mapped = mappedTilePoint(tile);
    const QRect area = m_area->geometry();
    // Horizontal start is half the area's right edge less 80. For an area at x 0 that is 1280
    // wide, right is 1279 and the start x is 639 − 80 = 559.
    const int right = area.x() + area.width() - 1;
    const QPoint start(right / 2 - 80, mapped.y() + prizeStartYOffset());
    const QPoint end = prizeRestPoint(tile, prizeId);
    if (!path.isEmpty())
        animation->showAnimation(path, start, end, prizeId, animate);
    return true;
}

QPoint PrizeModel::prizeRestPoint(ModelWidgetVideo *tile, int prizeId) const
{
    if (prizeId == 1 && m_area) {
        // Resting on the tile's top edge: lower down, the crown and its stars
        // covered the caption at the top of the tile ("not coming yet...").
        const int tileTop = tile->mapTo(m_area, QPoint(0, 0)).y();
        return QPoint(tile->x(), tileTop - PrizeModelAnimation::kCrownReach);
    }
    return QPoint(tile->x(), mappedTilePoint(tile).y() + prizeRestOffset(prizeId));
}

void PrizeModel::storeLastAward(const QString &uid, int prizeId)
{
    if (!userList)
        return;
    UserInfo user;
    // Works on a copy of the roster entry and writes it back; an unknown uid changes nothing.
    if (!userList->getUserInfoByUid(uid, user))
        return;
    user.lastAwardInfo.award_id = QString::number(prizeId);
    userList->setUserInfoByUid(user);
}

void PrizeModel::restoreLastAwards()
{
    if (!userList)
        return;
    for (ModelWidgetVideo *tile : qAsConst(m_awardTiles)) {
        UserInfo user;
        if (!userList->getUserInfoByUid(tile->getUid(), user))
            continue;
        // The id is stored as text; an empty or non-numeric id reads as 0 and shows no prize.
        const int prizeId = user.lastAwardInfo.award_id.toInt();
        if (prizeId > 0) {
            // Without animation; an award tile whose earlier animation is still running keeps it,
            // because showPrize refuses.
            showPrize(tile, prizeId, false);
            qInfo() << "last awardid:" << prizeId;
        }
    }
}

void PrizeModel::showEvent(QShowEvent *event)
{
    WidgetClassMode::showEvent(event);
    m_lightTimer.start(kLightFrameMs);
    // Shown again on every show, so prizes kept in the roster reappear after the page was away.
    restoreLastAwards();
}

void PrizeModel::hideEvent(QHideEvent *event)
{
    // Nothing to turn while nobody sees the page.
    m_lightTimer.stop();
    WidgetClassMode::hideEvent(event);
}

void PrizeModel::resizeEvent(QResizeEvent *event)
{
    WidgetClassMode::resizeEvent(event);
    if (!m_area)
        return;
    // An animation whose award tile is gone is left where it was.
    for (PrizeModelAnimation *animation : qAsConst(m_animations)) {
        ModelWidgetVideo *tile = awardTile(animation->getUid());
        if (!tile)
            continue;
        animation->relayout(m_area->width(), m_area->height(), prizeRestPoint(tile, animation->prizeId()));
    }
    restoreLastAwards();
}

int PrizeModel::lightAngle() const
{
    // Multiplied before dividing, so fractions of a second still count. At 30 degrees a second,
    // 2500 ms gives 75000 / 1000 = 75, and the modulo keeps the result in 0..359.
    return int((m_lightClock.elapsed() * kLightDegreesPerSecond / 1000) % 360);
}

QPointF PrizeModel::lightCentre(const QRect &area) const
{
    // The centre is a fraction of the area's size: an area (0,0,1000,600) with centre (0.5,0.4)
    // gives (500,240).
    return QPointF(area.x() + area.width() * m_lightCentre.x(), area.y() + area.height() * m_lightCentre.y());
}

QRect PrizeModel::lightBounds() const
{
    if (!m_area || m_light.isNull() || m_lightReach <= 0)
        return QRect();
    const QRect area = m_area->geometry();
    // Two pixels more: a turned pixel may touch one past its reach.
    const double reach = m_lightReach + 2;
    const QPointF centre = lightCentre(area);
    // A reach of 100 becomes a square 204 wide around the centre. It is rounded outward to whole
    // pixels and cut to the area, so the square never reaches beyond m_area.
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect() & area;
}

void PrizeModel::turnLight()
{
    // Only what the turn changes: the tiles and the backdrop outside the
    // light's square stay as they are.
    const QRect bounds = lightBounds();
    // Empty when there is no area, no light or no reach, so nothing is repainted.
    if (!bounds.isEmpty())
        update(bounds);
}

void PrizeModel::paintEvent(QPaintEvent *event)
{
    if (m_area) {
        const QRect rect = m_area->geometry();
        if (!m_background.isNull() && rect.isValid()) {
            // Scaled once per size, not at every frame.
            if (m_scaledBackground.size() != rect.size())
                m_scaledBackground = QPixmap::fromImage(
                    m_background.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            QPainter painter(this);
            // Clipped to the part being repainted, so a turn of the light redraws only its own
            // square of background.
            painter.setClipRect(event->rect());
            painter.drawPixmap(rect.topLeft(), m_scaledBackground);
        }
        if (!m_light.isNull() && rect.isValid()) {
            QPainter painter(this);
            // The light is clipped to the area as well as the repaint, so its corners never paint
            // outside m_area.
            painter.setClipRect(event->rect() & rect);
            painter.translate(lightCentre(rect));
            painter.rotate(lightAngle());
            painter.drawPixmap(-m_light.width() / 2, -m_light.height() / 2, m_light);
        }
    }
    // The base class paints after the backdrop, so its content lies on top of the background and
    // the light.
    WidgetClassMode::paintEvent(event);
}
