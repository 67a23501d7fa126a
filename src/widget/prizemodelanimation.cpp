/*
 * A layer that flies one student's prize picture onto its tile and then puts stars, and for prize
 * 2 a rope picture, around its resting point, with a flower scatter made for the layer.
 * showAnimation starts a flight only on an idle layer. It marks the layer busy until the geometry
 * animation finishes. Part way through the flight a single shot calls slot_showSpecialEffects,
 * which places the decorations relative to m_to. relayout moves the prize and every decoration
 * when the page changes size, using the same offsets that were stored when each decoration was
 * added.
 */
#include "prizemodelanimation.h"
#include "ui_prizemodelanimation.h"

#include "rolepolicy.h"
#include "utility/appdirs.h"
#include "utility/durations.h"
#include "widget/flowerscatter.h"

#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

const int kPrizeFlowerRows = 14;
const int kPrizeFlowers = 60;
const int kPrizeFlowerFlightMs = 1000;

// A prize-sized square whose top left is at the given point, so each key frame moves the picture
// without scaling it.
QRect key(int x, int y)
{
    return QRect(x, y, PrizeModelAnimation::kPrizeSide, PrizeModelAnimation::kPrizeSide);
}

} // namespace

PrizeModelAnimation::PrizeModelAnimation(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PrizeModelAnimation)
{
    ui->setupUi(this);
    // Clicks pass through the layer to the tiles beneath it, because the layer covers the whole
    // area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent)
        setGeometry(parent->rect());

    FlowerScatter::Setup flowers;
    flowers.tableRows = kPrizeFlowerRows;
    flowers.total = kPrizeFlowers;
    flowers.flightMs = kPrizeFlowerFlightMs;
    flowers.lowered = true;
    // Each flower starts at the top edge, offset from the area's middle by 300 minus a bounded
    // random value, and lands at a random height pushed 200 further down.
    flowers.start = [](const QSize &area) { return QPoint(area.width() / 2 - FlowerScatter::boundedRandom(600) + 300, 0); };
    flowers.end = [](const QSize &area) {
        return QPoint(area.width() / 2 - FlowerScatter::boundedRandom(600) + 300,
                      FlowerScatter::boundedRandom(area.height()) + 200);
    };
    m_flowers = new FlowerScatter(this, flowers);
}

PrizeModelAnimation::~PrizeModelAnimation()
{
    delete ui;
}

void PrizeModelAnimation::setUid(const QString &uid)
{
    m_uid = uid;
}

QString PrizeModelAnimation::getUid() const
{
    return m_uid;
}

bool PrizeModelAnimation::isIdle() const
{
    return m_idle;
}

void PrizeModelAnimation::showAnimation(QString image, QPoint from, QPoint to, int prizeId, bool animate)
{
    qInfo() << " end point=========x:" << to.x() << "y:" << to.y();
    // One flight per layer at a time: a busy layer ignores the call, and m_to and m_prizeId stay
    // as they were.
    if (!m_idle)
        return;
    m_to = to;
    m_prizeId = prizeId;
    QPixmap picture(image);
    if (picture.isNull()) {
        // Nothing to fly: the layer stays idle, so the student's next prize
        // is not refused for ever because of one missing picture.
        qWarning().noquote() << "prize picture not loaded:" << image;
        return;
    }
    m_idle = false;
    if (!m_prize)
        m_prize = new QLabel(this);
    m_prize->setScaledContents(true);
    m_prize->setPixmap(picture);
    m_prize->resize(picture.size());
    m_prize->show();

    if (!animate) {
        // Without flight the picture is put straight on the rest point, 17 to the right like the
        // last key frame. The decorations follow on the next turn, and the layer stays idle.
        m_prize->move(to.x() + 17, to.y());
        QTimer::singleShot(Durations::ms(1), this, &PrizeModelAnimation::slot_showSpecialEffects);
        m_idle = true;
        return;
    }
    const int riseTo = from.y() - RolePolicy::current().prizeRiseHeight;
    // The picture rises from the start point by 80, by 110 and then to the role's rise height. It
    // then drops onto the rest point: the crown (prize 1) already reaches it in the fifth key,
    // while the others pass 80 above it first.
    const QVector<QRect> keys {
        key(from.x(), from.y()),
        key(from.x(), from.y() - 80),
        key(from.x(), from.y() - 110),
        key(from.x(), riseTo),
        key(to.x() + 17, prizeId == 1 ? to.y() : to.y() - 80),
        key(to.x() + 17, to.y()),
    };
    m_flight = new QPropertyAnimation(m_prize, "geometry", this);
    m_flight->setDuration(Durations::ms(kFlightMs));
    m_flight->setStartValue(keys.first());
    const double step = (10 / keys.size()) * 0.1;
    for (int i = 0; i < keys.size(); ++i)
        m_flight->setKeyValueAt(i * step, keys.at(i));
    m_flight->setEndValue(keys.last());
    // The layer becomes idle only when the flight ends, which is what lets the page refuse a
    // second prize meanwhile.
    connect(m_flight, &QPropertyAnimation::finished, this, &PrizeModelAnimation::slot_destroyAnimation);
    m_flight->start(QAbstractAnimation::DeleteWhenStopped);
    // The stars appear at 1500 of the 2500 ms, while the picture is still moving.
    QTimer::singleShot(Durations::ms(kEffectsAtMs), this, &PrizeModelAnimation::slot_showSpecialEffects);
}

void PrizeModelAnimation::slot_destroyAnimation()
{
    m_idle = true;
}

QLabel *PrizeModelAnimation::addDecoration(const QString &fileName, const QPoint &offset)
{
    QPixmap picture(getAbsoluteFilePath(getResourcesDir(), fileName));
    if (picture.isNull())
        return nullptr;
    auto *label = new QLabel(this);
    label->setPixmap(picture);
    label->resize(picture.size());
    label->move(m_to + offset);
    label->show();
    m_decorations.append(label);
    m_offsets.append(offset);
    return label;
}

void PrizeModelAnimation::slot_showSpecialEffects()
{
    // A second award on the same layer replaces the decorations.
    qDeleteAll(m_decorations);
    m_decorations.clear();
    m_offsets.clear();
    if (m_prizeId == 1) {
        addDecoration(QStringLiteral("star1.png"), QPoint(95, 75));
        addDecoration(QStringLiteral("star2.png"), QPoint(50, 105));
        addDecoration(QStringLiteral("star1.png"), QPoint(115, 100));
    } else if (m_prizeId == 2) {
        addDecoration(QStringLiteral("star1.png"), QPoint(100, 20));
        addDecoration(QStringLiteral("star2.png"), QPoint(50, 40));
        // The rope goes beneath its siblings, so it hangs behind the prize and the stars.
        if (QLabel *rope = addDecoration(QStringLiteral("rope.png"), QPoint(-3, -60)))
            rope->lower();
    }
}

void PrizeModelAnimation::relayout(int w, int h, const QPoint &to)
{
    setFixedSize(w, h);
    // Before any prize was shown there is nothing to move, and m_to is left unchanged.
    if (!m_prize)
        return;
    m_to = to;
    // Each decoration keeps its stored offset from the new resting point, so it stays in the same
    // place on the prize.
    m_prize->move(to.x() + 17, to.y());
    for (int i = 0; i < m_decorations.size(); ++i)
        m_decorations.at(i)->move(to + m_offsets.at(i));
}

void PrizeModelAnimation::slot_scatterFlowers()
{
    m_flowers->scatter();
}

void PrizeModelAnimation::slot_animationFinished()
{
    m_flowers->flowerLanded();
}
