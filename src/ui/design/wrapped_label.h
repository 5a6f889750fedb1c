#pragma once

// WrappedLabel: a QLabel that remembers the height its text takes at each
// width, until the text, its font, its format or its margins change. Nested
// layouts ask a wrapped text for its height many times in one pass (each
// column for each width it tries), and QLabel wraps and shapes the whole text
// for every answer; a long column of paragraphs (the settings sheet) spends
// most of its first frame there.
//
//   auto* paragraph = new WrappedLabel(parent);
//   paragraph->setWordWrap(true);
//   paragraph->setText(text);       // QLabel's own setters, as usual
//
// Main thread only.

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QString>

namespace kavro {

class WrappedLabel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrappedLabel)

public:
    explicit WrappedLabel(QWidget* parent = nullptr);
    ~WrappedLabel() override;

    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    // What the heights were measured for.
    struct Measured {
        QString text;
        QFont font;
        Qt::TextFormat format = Qt::AutoText;
        int margin = 0;
        int indent = -1;
        friend bool operator==(const Measured&, const Measured&) = default;
    };
    [[nodiscard]] Measured measured() const;

    mutable Measured m_measured;
    mutable QHash<qint64, int> m_heights; // by width and wrapping
};

} // namespace kavro
