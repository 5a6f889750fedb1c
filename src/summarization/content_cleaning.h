#pragma once

// The small rules the content downloader applies to every body: deciding what
// a body is, decoding text, cleaning plain text and naming a file-like source.
// Pure functions, safe on any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace kavro::ContentCleaning {

enum class BodyKind {
    html,
    text,
    pdf,
    unknown, // neither text nor marked as PDF: only a PDF parser can still tell
};

struct Sniffed {
    BodyKind kind = BodyKind::unknown;
    QByteArray charset; // from the Content-Type header, lower case; empty when not declared
};

// The Content-Type and the "%PDF-" header decide first; an untyped body holding
// "<html" or "<!doctype html" in any case is HTML; other UTF-8 is text.
[[nodiscard]] Sniffed sniff(const QByteArray& body, const QByteArray& contentType);

// The body as text: by `charset` when it names a known encoding, otherwise as
// strict UTF-8 (none when the bytes are not valid UTF-8).
[[nodiscard]] std::optional<QString> decodeText(const QByteArray& body, const QByteArray& charset);

// Plain text for a prompt: every line feed that stands alone becomes a space
// (a carriage return + line feed pair stays), model tokens ("<EOS>", "<pad>")
// go, and spaces and tabs are trimmed at both ends.
[[nodiscard]] QString cleanPlainText(QStringView text);

// Whether a reader sees anything of `text`: a character other than
// whitespace, controls, format characters (zero-width spaces, joiners, soft
// hyphens, byte-order marks, marks of direction), the characters renderers
// skip (fillers, variation selectors), private-use characters (an icon
// font's glyphs, which say no words) and noncharacters. A format character
// that is drawn (the Arabic number sign) counts, and so does a character
// newer than the Unicode this program knows: a newer font draws it.
[[nodiscard]] bool showsText(QStringView text);
// The same of UTF-8 bytes, decided without decoding while they are ASCII.
[[nodiscard]] bool showsTextUtf8(QByteArrayView utf8);

// Trims Unicode space separators and tabs at both ends; line breaks stay.
[[nodiscard]] QString trimSpacesAndTabs(QStringView text);

// The URL's last path component without its extension: "report" for
// ".../report.pdf", "2401" for ".../2401.00001", "/" for a path of only slashes.
[[nodiscard]] QString titleFromURL(const QUrl& url);

} // namespace kavro::ContentCleaning
