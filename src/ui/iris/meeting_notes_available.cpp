#include "ui/iris/meeting_notes_available.h"

#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_file.h"
#include "ui/design/theme_scope.h"
#include "ui/iris/iris_background.h"
#include "ui/iris/iris_texts.h"
#include "ui/iris/meeting_notes_available_view_model.h"
#include "ui/symbols/symbol_painter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavro {

namespace {

constexpr int kIconSide = 20; // the symbol, at the body text's size whatever the text size
constexpr qreal kDiscOpacity = 0.15;

QLabel* wrappedLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

ButtonStyle answerStyle(ButtonStyle style, TextSize size) {
    style.font = ButtonFont{true, pointSize(size, TextStyle::body2), QFont::Medium};
    style.padding += QMarginsF(4, 0, 4, 0);
    return style;
}

// The panel is dark with light text in either appearance, so the quiet button
// takes the fill its style has for a dark appearance: the light one's
// whiteQuarter left the white label below 4.5:1 on the panel.
ButtonStyle declineStyle(TextSize size) {
    ButtonStyle style = answerStyle(SecondaryTextButtonStyle(), size);
    style.background = Color::whiteWhisper;
    return style;
}

} // namespace

// The waveform on a disc of the theme's general colour.
class MeetingNotesAvailable::Icon final : public QWidget {
public:
    explicit Icon(QWidget* parent)
        : QWidget(parent) {
        const int side = kIconSide + 2 * kIconPadding;
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeFile(*this).general().opacity(kDiscOpacity).resolve(palette()));
        painter.drawEllipse(QRectF(rect()));
        paintSymbol(painter, QRectF(kIconPadding, kIconPadding, kIconSide, kIconSide),
                    SFSymbol(SFSymbol::waveform), palette().color(QPalette::WindowText));
    }
};

MeetingNotesAvailable::MeetingNotesAvailable(MeetingNotesAvailableViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_card(new IrisBackground(this)) {
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_NoSystemBackground);
    m_card->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    auto content = std::make_unique<QWidget>();
    m_content = content.get();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    m_icon = new Icon(m_content);
    column->addWidget(m_icon, 0, Qt::AlignLeft);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = wrappedLabel(m_content);
    m_title->setText(QCoreApplication::translate("IrisPanel", IrisTexts::recordMeetingNotes));
    m_line = wrappedLabel(m_content);
    m_line->setText(QCoreApplication::translate("IrisPanel", IrisTexts::recordAndTranscribe));
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    column->addLayout(texts);
    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 38); border: none;"));
    auto* dividerRow = new QVBoxLayout;
    dividerRow->setContentsMargins(4, 4, 4, 4);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);
    m_record = new StyledButton(GlowingButton(),
                                ButtonLabel(QCoreApplication::translate("IrisPanel", IrisTexts::recordAudio)),
                                m_content);
    m_record->setLabelColor(Color::black());
    m_dontRecord = new StyledButton(
        SecondaryTextButtonStyle(),
        ButtonLabel(QCoreApplication::translate("IrisPanel", IrisTexts::dontRecordAudio)), m_content);
    column->addWidget(m_record);
    column->addWidget(m_dontRecord);
    m_card->setContent(std::move(content));

    connect(m_record, &QAbstractButton::clicked, &m_model, &MeetingNotesAvailableViewModel::recordAudio);
    connect(m_dontRecord, &QAbstractButton::clicked, &m_model,
            &MeetingNotesAvailableViewModel::dontRecordAudio);
    applyFonts();
}

MeetingNotesAvailable::~MeetingNotesAvailable() = default;

void MeetingNotesAvailable::applyFonts() {
    const TextSize size = textSize(*this);
    m_title->setFont(titleFont(TextStyle::header2, size));
    m_line->setFont(textFont(TextStyle::body2, size));
    m_record->setButtonStyle(answerStyle(GlowingButton(), size));
    m_dontRecord->setButtonStyle(declineStyle(size));
    // The card is as tall as its content at its width: the panel asks heightForWidth().
    updateGeometry();
}

int MeetingNotesAvailable::heightForWidth(int width) const {
    return m_content->layout()->totalHeightForWidth(width - 2 * kPadding) + 2 * kPadding;
}

QSize MeetingNotesAvailable::sizeHint() const {
    return {kWidth, heightForWidth(kWidth)};
}

bool MeetingNotesAvailable::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange)
        applyFonts();
    return QWidget::event(event);
}

void MeetingNotesAvailable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_card->setGeometry(rect());
}

QPainterPath MeetingNotesAvailable::panelOutline() const {
    return continuousRoundedRect(QRectF(m_card->geometry()), IrisBackground::kCornerRadius);
}

} // namespace kavro
