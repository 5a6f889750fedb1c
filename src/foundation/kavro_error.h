#pragma once

// The error types every component of Kavro throws.
//
// `Error` is the root: a message plus the "platform error" pair (domain, code)
// that user-facing wording falls back to. `KavroError` adds the two numbers the
// product shows to users: the code of the component's error enumeration
// (`errorPrefix`) and the code of the case (`errorCode`). Components raise
// `EnumError<Case, Prefix>` instances whose case tables live beside the code
// that raises them (each layer's <layer>_errors.h; the prefixes in
// error_prefixes.h).

#include <QByteArray>
#include <QString>

#include <exception>

namespace kavro {

class Error : public std::exception {
public:
    explicit Error(QString message);
    ~Error() override;

    [[nodiscard]] const char* what() const noexcept override;
    [[nodiscard]] const QString& message() const { return m_message; }

    // The platform-error view of this error: a domain and an integer code.
    // Errors without codes of their own report their type name and 0.
    [[nodiscard]] virtual QString domain() const;
    [[nodiscard]] virtual int code() const;

private:
    QString m_message;
    QByteArray m_utf8;
};

class KavroError : public Error {
public:
    using Error::Error;

    [[nodiscard]] virtual int errorPrefix() const = 0;
    [[nodiscard]] virtual int errorCode() const = 0;

    [[nodiscard]] int code() const override { return errorCode(); }
};

// An error outside the KavroError interface that still carries a case code
// (the element navigator's, the local server client's, ...): shown to users as
// 600 and its code.
template <typename Case>
class CaseError : public Error {
public:
    explicit CaseError(Case errorCase, QString message = {})
        : Error(std::move(message))
        , m_case(errorCase) {}

    [[nodiscard]] Case errorCase() const { return m_case; }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }

private:
    Case m_case;
};

// A component error: the prefix is the same for every case, the code is the
// case's position in its enumeration.
template <typename Case, int Prefix>
class EnumError : public KavroError {
public:
    explicit EnumError(Case errorCase, QString detail = {})
        : KavroError(describe(errorCase, detail))
        , m_case(errorCase)
        , m_detail(std::move(detail)) {}

    [[nodiscard]] Case errorCase() const { return m_case; }
    [[nodiscard]] const QString& detail() const { return m_detail; }
    [[nodiscard]] int errorPrefix() const override { return Prefix; }
    [[nodiscard]] int errorCode() const override { return static_cast<int>(m_case); }

private:
    static QString describe(Case errorCase, const QString& detail) {
        QString text = QStringLiteral("Error %1-%2").arg(Prefix).arg(static_cast<int>(errorCase));
        if (!detail.isEmpty())
            text += QStringLiteral(": ") + detail;
        return text;
    }

    Case m_case;
    QString m_detail;
};

// A failure of the file system (a folder that cannot be created, a file that
// cannot be written), passed on with the OS error number as its code.
class FileSystemError final : public Error {
public:
    FileSystemError(QString message, int osErrorCode);

    [[nodiscard]] QString domain() const override;
    [[nodiscard]] int code() const override { return m_code; }

private:
    int m_code;
};

} // namespace kavro
