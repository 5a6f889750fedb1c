#include "ui/feedback/bug_reporter_view.h"

#include "foundation/log.h"
#include "ui/design/appearance.h"
#include "ui/design/button_style.h"
#include "ui/design/color.h"
#include "ui/design/focus_ring.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/screen_fit.h"
#include "ui/design/sideways_row.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/feedback/feedback_texts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

namespace kavro {

namespace {

constexpr int kToolbarSymbolPixels = 16;
constexpr int kThumbnailSide = 50;
constexpr qreal kPlaceholderRadius = 8;
constexpr int kStackSpacing = 20;
constexpr int kMenuEntryWidth = 300;
constexpr int kDescriptionRadius = 10;

// `style` with its label in the body text style at `size`, medium weight.
ButtonStyle atBodySize(ButtonStyle style, TextSize size) {
    style.font =
        ButtonFont{.textFace = true, .pixelSize = pointSize(size, TextStyle::body), .weight = QFont::Medium};
    return style;
}

QLabel* makeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPixmap placeholder(qreal devicePixelRatio) {
    QPixmap pixmap(QSize(kThumbnailSide, kThumbnailSide) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kThumbnailSide, kThumbnailSide), kPlaceholderRadius, kPlaceholderRadius);
    painter.fillPath(path, Color::shadowBlack.resolve(QPalette()));
    return pixmap;
}

} // namespace

BugReporterView::BugReporterView(bool crashed, BugReporterViewModel::Submitter submitter, QWidget* parent)
    : QWidget(parent)
    , m_model(new BugReporterViewModel(crashed, std::move(submitter), this)) {
    setWindowTitle(FeedbackTexts::windowTitle);
    setAcceptDrops(true);
    build();
    applyStyles();
    connect(m_model, &BugReporterViewModel::changed, this, &BugReporterView::refresh);
    connect(m_model, &BugReporterViewModel::submitted, this, [this] { window()->close(); });
    // Closed from the keyboard as a desktop's windows are: the desktop's Close
    // keys (Ctrl+W, Ctrl+F4; every binding, not the first alone), or Escape.
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    closeKeys.append(QKeySequence(Qt::Key_Escape));
    auto* close = new QShortcut(this);
    close->setKeys(closeKeys);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, [this] { window()->close(); });
    refresh();
}

BugReporterView::~BugReporterView() = default;

void BugReporterView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(kStackSpacing);

    if (m_model->crashed()) {
        QLabel* notice = makeLabel(FeedbackTexts::crashNotice, this);
        m_bodyLabels.append(notice);
        outer->addWidget(notice);
    } else {
        auto* picker = new QVBoxLayout();
        picker->setSpacing(8);
        QLabel* heading = makeLabel(FeedbackTexts::typeHeading, this);
        m_headings.append(heading);
        picker->addWidget(heading);
        m_typeButton = new StyledButton(SettingsPermissionsButtonStyle(false), QString(), this);
        m_typeMenu = new QMenu(this);
        for (const BugReporterClient::BugType type : BugReporterClient::allCases) {
            QAction* action = m_typeMenu->addAction(BugReporterClient::title(type));
            connect(action, &QAction::triggered, this, [this, type] { m_model->setBugType(type); });
        }
        connect(m_typeButton, &QAbstractButton::clicked, this,
                [this] { m_typeMenu->popup(m_typeButton->mapToGlobal(QPoint(0, m_typeButton->height()))); });
        picker->addWidget(m_typeButton, 0, Qt::AlignLeft);
        outer->addLayout(picker);
    }

    auto* description = new QVBoxLayout();
    description->setSpacing(8);
    QLabel* descriptionHeading =
        makeLabel(m_model->crashed() ? FeedbackTexts::crashHeading : FeedbackTexts::feedbackHeading, this);
    m_headings.append(descriptionHeading);
    description->addWidget(descriptionHeading);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setMinimumHeight(120);
    m_description->setTabChangesFocus(true);
    // The ring follows the box the style sheet rounds.
    setFocusRingRadius(*m_description, kDescriptionRadius, false);
    useOverlayScrollBars(*m_description);
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setDescription(m_description->toPlainText()); });
    description->addWidget(m_description);
    outer->addLayout(description);

    auto* images = new QVBoxLayout();
    images->setSpacing(8);
    QLabel* imagesHeading = makeLabel(FeedbackTexts::imagesHeading, this);
    m_headings.append(imagesHeading);
    images->addWidget(imagesHeading);
    m_hint = makeLabel(FeedbackTexts::imagesHint, this);
    images->addWidget(m_hint);
    m_upload = new StyledButton(PlainButtonStyle(), QString(FeedbackTexts::uploadImage), this);
    m_upload->setLabelColor(StyleColor(Color::primary().opacity(kMinimumTextOpacity)));
    connect(m_upload, &QAbstractButton::clicked, this, &BugReporterView::chooseImage);
    images->addWidget(m_upload, 0, Qt::AlignLeft);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    useOverlayScrollBars(*scroll, Qt::Horizontal);
    m_imageRow = new QWidget(scroll);
    m_imageLayout = new QHBoxLayout(m_imageRow);
    m_imageLayout->setContentsMargins(0, 0, 0, 0);
    m_imageLayout->setSpacing(12);
    m_imageLayout->addStretch();
    scroll->setWidget(m_imageRow);
    scrollSideways(*scroll);
    scroll->setMinimumHeight(kThumbnailSide + 44);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    images->addWidget(scroll);
    outer->addLayout(images);

    auto* footer = new QHBoxLayout();
    m_footer = makeLabel(FeedbackTexts::footerNote, this);
    footer->addWidget(m_footer, 1, Qt::AlignVCenter);
    footer->addSpacing(12);
    m_submit = new StyledButton(SettingsPermissionsButtonStyle(false), QString(FeedbackTexts::submit), this);
    connect(m_submit, &QAbstractButton::clicked, m_model, &BugReporterViewModel::submit);
    footer->addWidget(m_submit, 0, Qt::AlignVCenter);
    outer->addLayout(footer);

    m_saved = new QWidget(this);
    auto* saved = new QVBoxLayout(m_saved);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(4);
    m_savedLabel = makeLabel(FeedbackTexts::savedIn, m_saved);
    saved->addWidget(m_savedLabel);
    m_savedFolder = new QLineEdit(m_saved);
    m_savedFolder->setReadOnly(true);
    m_savedFolder->setAccessibleName(QString(FeedbackTexts::savedIn));
    saved->addWidget(m_savedFolder);
    m_saved->hide();
    outer->addWidget(m_saved);
}

void BugReporterView::applyStyles() {
    const TextSize size = textSize(*this);
    for (QLabel* label : m_bodyLabels)
        applyTextStyle(*label, TextStyle::body, size);
    for (QLabel* heading : m_headings) {
        QFont font = textFont(TextStyle::header2, size);
        font.setWeight(QFont::Medium);
        heading->setFont(font);
    }
    QFont hintFont = textFont(TextStyle::header3, size);
    hintFont.setWeight(QFont::Medium);
    m_hint->setFont(hintFont);
    setTextOpacity(*m_hint, Color::shadowBlack.alpha());
    applyTextStyle(*m_footer, TextStyle::body2, size);
    setTextOpacity(*m_footer, Color::shadowBlack.alpha());
    applyTextStyle(*m_savedLabel, TextStyle::body2, size);
    applyTextStyle(*m_savedFolder, TextStyle::body2, size);
    applyTextStyle(*m_description, TextStyle::body, size);
    for (StyledButton* button : {m_typeButton, m_submit}) {
        if (button)
            button->setButtonStyle(atBodySize(SettingsPermissionsButtonStyle(false), size));
    }
    m_upload->setButtonStyle(atBodySize(PlainButtonStyle(), size));
    m_thumbnailStyleSize = size;
    rebuildImages();
    styleDescription();
    if (m_typeMenu) {
        QFont entryFont = textFont(TextStyle::body, size);
        entryFont.setWeight(QFont::Medium);
        m_typeMenu->setFont(entryFont);
        // The entries lie on the ground the menu is given here, the one
        // text fields have (a style paints menus on a ground of its own
        // choosing, not the window's): black at half opacity as designed,
        // as much stronger as body text needs on it, and on a dark
        // desktop's dark ground the nearest light shade that reads.
        const QPalette colours = m_typeMenu->palette();
        const QColor ground = colours.color(QPalette::Base);
        const QColor entryColor = legibleInk(shadedInk(Color::overlayBlack.resolve(colours), ground), ground);
        m_typeMenu->setStyleSheet(
            QStringLiteral("QMenu { background-color: rgb(%1, %2, %3); } "
                           "QMenu::item { min-width: %4px; padding: 6px 24px; color: rgba(%5, %6, %7, %8); }")
                .arg(ground.red())
                .arg(ground.green())
                .arg(ground.blue())
                .arg(kMenuEntryWidth)
                .arg(entryColor.red())
                .arg(entryColor.green())
                .arg(entryColor.blue())
                .arg(entryColor.alpha()));
    }
}

void BugReporterView::refresh() {
    const bool saves = m_model->savesLocally();
    m_footer->setText(saves ? FeedbackTexts::savedLocallyNote : FeedbackTexts::footerNote);
    m_submit->setText(saves ? FeedbackTexts::saveReport : FeedbackTexts::submit);
    if (m_savedFolder->text() != m_model->savedFolder()) {
        m_savedFolder->setText(m_model->savedFolder());
        m_savedFolder->setCursorPosition(0);
    }
    m_saved->setVisible(!m_model->savedFolder().isEmpty());
    if (m_typeButton)
        m_typeButton->setText(BugReporterClient::title(m_model->bugType()));
    m_submit->setEnabled(m_model->canSubmit());
    // The button draws no disabled look of its own: dim its label.
    m_submit->setLabelColor(m_model->canSubmit() ? std::nullopt
                                                 : std::optional<StyleColor>(StyleColor(
                                                       Color::primary().opacity(kMinimumTextOpacity))));
    if (m_description->toPlainText() != m_model->description())
        m_description->setPlainText(m_model->description());
    if (m_shownImages != m_model->imageURLs())
        rebuildImages();
}

QPixmap BugReporterView::thumbnail(const QUrl& url) {
    if (const auto cached = m_thumbnails.constFind(url); cached != m_thumbnails.constEnd())
        return *cached;
    const qreal ratio = devicePixelRatioF();
    QImageReader reader(url.toLocalFile());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QPixmap pixmap;
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        // Decoded at the shown size, so a large screenshot costs little.
        reader.setScaledSize(full.scaled(QSize(kThumbnailSide, kThumbnailSide) * ratio, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (!image.isNull()) {
            pixmap = QPixmap::fromImage(image);
            pixmap.setDevicePixelRatio(ratio);
        }
    }
    if (pixmap.isNull())
        pixmap = placeholder(ratio);
    m_thumbnails.insert(url, pixmap);
    return pixmap;
}

void BugReporterView::rebuildImages() {
    while (m_imageLayout->count() > 1) {
        // The layout gives the item up to whoever takes it; its widget is the row's child.
        const std::unique_ptr<QLayoutItem> item(m_imageLayout->takeAt(0));
        if (item->widget())
            item->widget()->deleteLater();
    }
    m_shownImages = m_model->imageURLs();
    int index = 0;
    for (const QUrl& url : m_shownImages) {
        auto* cell = new QWidget(m_imageRow);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* image = new QLabel(cell);
        image->setFixedSize(kThumbnailSide, kThumbnailSide);
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(thumbnail(url));
        image->setToolTip(url.toLocalFile());
        column->addWidget(image, 0, Qt::AlignHCenter);
        auto* remove = new StyledButton(atBodySize(PlainButtonStyle(), m_thumbnailStyleSize),
                                        QString(FeedbackTexts::remove), cell);
        remove->setLabelColor(kDangerText);
        connect(remove, &QAbstractButton::clicked, this, [this, url] { m_model->removeImage(url); });
        column->addWidget(remove, 0, Qt::AlignHCenter);
        m_imageLayout->insertWidget(index++, cell, 0, Qt::AlignTop);
    }
}

void BugReporterView::chooseImage() {
    auto* dialog = new QFileDialog(this, FeedbackTexts::uploadImage,
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   FeedbackTexts::chooserFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::urlSelected, m_model, &BugReporterViewModel::addChosenImage);
    dialog->open();
}

void BugReporterView::setVisible(bool visible) {
    // A window gets a share of the screen as it first opens: the height its
    // content needs at the width it gets is asked for before it is placed
    // (the screen then bounds it), or its wrapped texts lose their last lines.
    if (visible && isWindow() && !isVisible() && !testAttribute(Qt::WA_Resized)) {
        adjustSize();
        const int needed = heightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
    QWidget::setVisible(visible);
}

void BugReporterView::growToContent() {
    // A shown window keeps its height when its texts grow (a larger text
    // size, a narrower window): it grows to what its content needs at its
    // width, as far as its screen lets it.
    if (!isWindow() || !isVisible())
        return;
    const int needed = heightForWidth(width());
    if (needed > height())
        growWindowOnScreen(*this, needed);
}

void BugReporterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        growToContent();
}

void BugReporterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // What the user came to do is type: the keys go to the text, not
        // to the type button (where they would open its menu).
        m_description->setFocus(Qt::OtherFocusReason);
        m_model->windowShown();
    }
}

void BugReporterView::styleDescription() {
    // The field draws a ground of its own, so it takes the text colour that
    // goes with that ground as well: a text field's pair of the desktop's
    // palette. A ground of ours under the desktop's text colour is how a dark
    // desktop's white text ends up on white.
    const QPalette& colors = palette();
    const auto css = [](const QColor& color) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha());
    };
    const QString sheet =
        QStringLiteral("QPlainTextEdit#description { background: %1; color: %2; border: 1px solid "
                       "%3; border-radius: %4px; padding: 6px; }")
            .arg(css(colors.color(QPalette::Base)), css(colors.color(QPalette::Text)),
                 css(Color::primary().opacity(0.1).resolve(colors)))
            .arg(kDescriptionRadius);
    if (m_description->styleSheet() != sheet)
        m_description->setStyleSheet(sheet);
}

bool BugReporterView::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        styleDescription();
    if (event->type() == textSizeChangeEventType())
        applyStyles();
    const bool handled = QWidget::event(event);
    // Content that asks for more room (a larger text size, a note shown) asks through the layouts.
    if (event->type() == QEvent::LayoutRequest)
        growToContent();
    return handled;
}

void BugReporterView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void BugReporterView::dropEvent(QDropEvent* event) {
    m_model->addDroppedURLs(event->mimeData()->urls());
    event->acceptProposedAction();
}

BugReportButton::BugReportButton(QWidget* parent)
    : QWidget(parent)
    , m_button(new StyledButton(SecondaryIconButtonStyle(), ButtonLabel(SFSymbol(SFSymbol::ant)), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    // A toolbar symbol, as large as the toolbar's others (the settings gear beside it).
    QFont symbolFont = m_button->font();
    symbolFont.setPixelSize(kToolbarSymbolPixels);
    m_button->setFont(symbolFont);
    m_button->setAccessibleName(FeedbackTexts::bugReportButtonName);
    m_button->setToolTip(FeedbackTexts::bugReportButtonName);
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { emit openWindowRequested(QString(FeedbackTexts::bugReporterWindow)); });
}

} // namespace kavro
