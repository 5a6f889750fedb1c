#include "ui/shell/kavro_asset.h"

#include "foundation/log.h"
#include "ui/shell/shell_texts.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace kavro {

namespace {

const QString kColorsResource = QStringLiteral(":/assets/colors.json");

// Read once; never changed afterwards.
const QHash<QString, QColor>& colorTable() {
    static const QHash<QString, QColor> table = [] {
        QHash<QString, QColor> colors;
        QFile file(kColorsResource);
        if (!file.open(QIODevice::ReadOnly))
            return colors;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QColor color(it.value().toString());
            if (color.isValid())
                colors.insert(it.key(), color);
        }
        return colors;
    }();
    return table;
}

} // namespace

QColor KavroColors::color() const {
    if (std::optional<QColor> found = named(QString(m_name)))
        return *found;
    KLOG(LogLevel::kMissing, ShellTexts::unableToLoadColorAsset + QString(m_name) + u'.');
    return {};
}

std::optional<QColor> KavroColors::named(const QString& name) {
    const auto& table = colorTable();
    const auto found = table.constFind(name);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

QString KavroImages::resourcePath() const {
    return QStringLiteral(":/images/") + QString(name) + QStringLiteral(".svg");
}

bool KavroImages::exists() const {
    return QFile::exists(resourcePath());
}

QPixmap KavroImages::pixmap(QSize size, qreal devicePixelRatio) const {
    // Drawn by views as they paint (a caption's arrow, a teaser's picture):
    // each size is drawn from its SVG once and then found in Qt's pixmap cache.
    const QString cacheKey = QStringLiteral("kavro.asset/%1/%2x%3/%4")
                                 .arg(resourcePath())
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(devicePixelRatio);
    if (QPixmap cached; !size.isEmpty() && QPixmapCache::find(cacheKey, &cached))
        return cached;
    QPixmap pixmap = drawn(size, devicePixelRatio);
    if (!pixmap.isNull())
        QPixmapCache::insert(cacheKey, pixmap);
    return pixmap;
}

QPixmap KavroImages::drawn(QSize size, qreal devicePixelRatio) const {
    if (!exists()) {
        KLOG(LogLevel::kMissing, ShellTexts::unableToLoadImageAsset + QString(name) + u'.');
        return {};
    }
    QSvgRenderer renderer(resourcePath());
    if (!renderer.isValid()) {
        KLOG(LogLevel::kMissing, ShellTexts::unableToLoadImageAsset + QString(name) + u'.');
        return {};
    }
    if (size.isEmpty())
        return {};
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(size) : QSizeF(renderer.defaultSize());
    const QSizeF fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF((size.width() - fitted.width()) / 2.0,
                                             (size.height() - fitted.height()) / 2.0),
                                     fitted));
    painter.end();
    return pixmap;
}

QLabel* KavroImages::label(QSize size, const ImageAccessibility& accessibility, QWidget* parent) const {
    auto* label = new QLabel(parent);
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(pixmap(size, parent != nullptr ? parent->devicePixelRatioF() : 1.0));
    if (accessibility.decorative) {
        // Nothing to read out, nothing to focus or click.
        label->setAccessibleName(QString());
        label->setFocusPolicy(Qt::NoFocus);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        label->setAccessibleName(accessibility.label.isEmpty() ? QString(name) : accessibility.label);
    }
    return label;
}

} // namespace kavro
