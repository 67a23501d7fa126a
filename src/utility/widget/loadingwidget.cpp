/*
 * A panel that stands in for a view's content while it loads, after a network failure or when
 * there is no data, with one page of the form for each of these three states, a gif on the loading
 * page and a reload button. setLoadingState picks the page and shows either the content or the
 * panel. The gif runs only while the loading page is really on screen. Texts can be replaced per
 * state and later restored to what the form held.
 */
#include "utility/widget/loadingwidget.h"
#include "ui_loadingwidget.h"

#include "utility/widget/stylesheetutil.h"

#include <QMovie>
#include <QVBoxLayout>

LoadingWidget::LoadingWidget(QVBoxLayout *layout, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::loadingWidget)
    , m_layout(layout)
{
    // init adds the panel to layout after any content already there; setLoadingState treats the
    // layout's first two items as content and panel.
    init();
}

LoadingWidget::LoadingWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::loadingWidget)
    , m_layout(nullptr)
{
    init();
    setWindowModality(Qt::WindowModal);
}

LoadingWidget::~LoadingWidget()
{
    delete ui;
}

void LoadingWidget::init()
{
    // setupUi comes first: the loop below reads the form's label texts.
    ui->setupUi(this);
    // The texts as the form defines them, kept so restoreStateText can return to them after
    // setStateText.
    for (int state = StateLoading; state <= StateNoData; ++state)
        m_formTexts[state] = stateText(state);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    playGif(QStringLiteral(":/image/class/classLoading.gif"));
    setStyleColor(QStringLiteral("#646464"), QStringLiteral("rgba(255, 255, 255, 0)"),
                  QStringLiteral("rgba(255, 255, 255, 0)"));
    if (m_layout)
        m_layout->addWidget(this);
    setLoadingState(StateContent);
}

void LoadingWidget::setLoadingState(int state)
{
    // Any int is stored, so getLoadingState returns even a value the pages ignore.
    m_state = state;
    // Any other value keeps the pages as they are.
    if (state >= StateLoading && state <= StateHidden) {
        ui->widgetLoading->setVisible(state == StateLoading);
        ui->widgetLoadingFailure->setVisible(state == StateNetworkFailure);
        ui->widgetNoData->setVisible(state == StateNoData);
    }

    const bool showContent = state == StateContent || state == StateHidden;
    // Content and panel swap visibility; otherwise the panel shows or hides itself. Example:
    // StateNoData shows the no-data page, hides the content and shows the panel.
    if (m_layout && m_layout->count() > 1) {
        QWidget *content = m_layout->itemAt(0)->widget();
        QWidget *panel = m_layout->itemAt(1)->widget();
        if (content)
            content->setVisible(showContent);
        if (panel)
            panel->setVisible(!showContent);
    } else {
        setVisible(!showContent);
    }
    // Visibility has just changed, so the movie is started or stopped to match.
    updateMovie();
}

int LoadingWidget::getLoadingState() const
{
    return m_state;
}

void LoadingWidget::setStateText(const QString &text, int state)
{
    switch (state) {
    case StateLoading:
        ui->labelLoadingNum->setText(text);
        break;
    case StateNetworkFailure:
        ui->labelLoadingFailure->setText(text);
        break;
    case StateNoData:
        ui->labelLoadingNoData->setText(text);
        break;
    default:
        break;
    }
}

QString LoadingWidget::stateText(int state) const
{
    switch (state) {
    case StateLoading: return ui->labelLoadingNum->text();
    case StateNetworkFailure: return ui->labelLoadingFailure->text();
    case StateNoData: return ui->labelLoadingNoData->text();
    default: return QString();
    }
}

void LoadingWidget::restoreStateText(int state)
{
    // Other states have no text of their own and are ignored.
    if (state >= StateLoading && state <= StateNoData)
        setStateText(m_formTexts[state], state);
}

void LoadingWidget::playGif(const QString &fileName)
{
    // The previous movie is deleted before the label gets the new one.
    delete m_movie;
    m_movie = new QMovie(fileName, QByteArray(), this);
    ui->labelClassLoading->setMovie(m_movie);
    // The first frame is shown even before it runs.
    m_movie->jumpToFrame(0);
    updateMovie();
}

void LoadingWidget::updateMovie()
{
    if (!m_movie)
        return;
    // isVisible is false while this widget or an ancestor is hidden, which is why showEvent and
    // hideEvent check again.
    const bool shown = m_state == StateLoading && ui->widgetLoading->isVisible();
    if (shown && m_movie->state() != QMovie::Running)
        m_movie->start();
    else if (!shown && m_movie->state() != QMovie::NotRunning)
        m_movie->stop();
}

void LoadingWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateMovie();
}

void LoadingWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateMovie();
}

void LoadingWidget::setStyleColor(const QString &textColor, const QString &pageColor, const QString &backgroundColor)
{
    StyleSheetUtil util;
    util.changeStyle(ui->labelLoadingNum, QStringLiteral("QLabel"), QStringLiteral("color"), textColor);
    util.changeStyle(ui->labelLoadingFailure, QStringLiteral("QLabel"), QStringLiteral("color"), textColor);
    util.changeStyle(ui->labelLoadingNoData, QStringLiteral("QLabel"), QStringLiteral("color"), textColor);
    util.changeStyle(ui->widgetLoading, QStringLiteral("QWidget"), QStringLiteral("background-color:%1").arg(pageColor));
    util.changeStyle(ui->widgetLoadingFailure, QStringLiteral("QWidget"), QStringLiteral("background-color:%1").arg(pageColor));
    util.changeStyle(ui->widgetNoData, QStringLiteral("QWidget"), QStringLiteral("background-color: %1").arg(pageColor));
    util.changeStyle(ui->widget, QStringLiteral("QWidget"), QStringLiteral("background-color: %1").arg(backgroundColor));
}

// Connected by name when setupUi runs, through the on_object_signal naming.
void LoadingWidget::on_pushButtonReload_clicked()
{
    // Only the signal: the state stays as it is for the receiver to change.
    emit signal_reload();
}
