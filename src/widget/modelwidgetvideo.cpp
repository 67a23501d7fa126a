/*
 * An award tile for one student. It hosts that student's video tile in its layout above a bar that
 * shows the name and a praise count. A left-click release flips the stored selection, restyles the
 * bar for the new state, and emits signal_isSelect with the tile's uid. RolePolicy decides whether
 * selection does anything at all. The getters read the state back from the labels rather than from
 * copies.
 */
#include "modelwidgetvideo.h"
#include "ui_modelwidgetvideo.h"

#include "rolepolicy.h"

#include <QMouseEvent>
#include <QPixmap>

namespace {

// Stylesheet for the name label; only the colour differs between the selected and unselected
// looks.
QString nameStyle(const char *colour)
{
    return QStringLiteral(" width: 53px;\n  height: 21px;\n  font-family: MicrosoftSansSerif;\n  font-size: 18px;\n"
                          "  text-align: left;\n  color: %1;")
        .arg(QLatin1String(colour));
}

// Same pattern as nameStyle for the praise count, with a smaller font.
QString countStyle(const char *colour)
{
    return QStringLiteral("width: 26px;\n  height: 18px;\n  font-family: MicrosoftSansSerif;\n  font-size: 16px;\n"
                          "  text-align: left;\n  color: %1;")
        .arg(QLatin1String(colour));
}

} // namespace

ModelWidgetVideo::ModelWidgetVideo(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ModelWidgetVideo)
{
    ui->setupUi(this);
}

ModelWidgetVideo::~ModelWidgetVideo()
{
    delete ui;
}

void ModelWidgetVideo::addVideo(QWidget *tile)
{
    // Putting the tile into the layout reparents it to this award tile.
    ui->videoLayout->addWidget(tile);
}

void ModelWidgetVideo::setName(const QString &name)
{
    // A name longer than the tile's bar ends in an ellipsis; the whole of
    // it is in the tooltip.
    ui->label_nickname->setFullText(name);
    ui->label_nickname->setToolTip(name);
}

void ModelWidgetVideo::setPraiseCount(int n)
{
    // Shown with an "x" prefix, for example 3 becomes "x3".
    ui->label_likenum->setText(QStringLiteral("x") + QString::number(n));
}

void ModelWidgetVideo::setUid(const QString &uid)
{
    m_uid = uid;
}

QString ModelWidgetVideo::getUid() const
{
    return m_uid;
}

bool ModelWidgetVideo::isSelected() const
{
    return m_selected;
}

QString ModelWidgetVideo::nameText() const
{
    return ui->label_nickname->text();
}

QString ModelWidgetVideo::shownName() const
{
    return ui->label_nickname->elidedText();
}

QString ModelWidgetVideo::nameToolTip() const
{
    return ui->label_nickname->toolTip();
}

QString ModelWidgetVideo::praiseText() const
{
    return ui->label_likenum->text();
}

void ModelWidgetVideo::setSelected(bool selected)
{
    // When the role may not select, both the stored state and the styles stay unchanged.
    if (!RolePolicy::current().selectsAwardTiles)
        return;
    m_selected = selected;
    // Each branch sets all four parts (bar background, praise icon, name colour, count colour), so
    // switching back and forth leaves no mixed look.
    if (selected) {
        ui->widget_data->setStyleSheet(QStringLiteral("QWidget#widget_data{background-color:#f06450;}"));
        ui->label_likepicture->setPixmap(QPixmap(QStringLiteral(":/image/background/praise_select.png")));
        ui->label_nickname->setStyleSheet(nameStyle("#ffffff"));
        ui->label_likenum->setStyleSheet(countStyle("#ffffff"));
    } else {
        ui->widget_data->setStyleSheet(QStringLiteral("QWidget#widget_data{background-color:#ffffff;}"));
        ui->label_likepicture->setPixmap(QPixmap(QStringLiteral(":/image/background/praise.png")));
        ui->label_nickname->setStyleSheet(nameStyle("#666666"));
        ui->label_likenum->setStyleSheet(countStyle("#666666"));
    }
}

void ModelWidgetVideo::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button toggles; the new state is the inverse of the stored one.
    if (event->button() == Qt::LeftButton) {
        const bool selected = !m_selected;
        setSelected(selected);
        emit signal_isSelect(m_uid, selected);
    }
    QWidget::mousePressEvent(event);
}
