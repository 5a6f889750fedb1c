#pragma once

// A shared library the program loads when it first needs it, rather than as
// it starts: a library linked the usual way costs every start its mapping,
// its symbol lookups and its initialisers (OpenBLAS starts a thread per core),
// even a start that never uses it.
//
//   const SharedLibrary library("libpocketsphinx.so.3");
//   decltype(&::ps_init) init = nullptr;
//   library.resolve(init, "ps_init");   // throws when missing
//
// The type of each function comes from the library's own header through
// decltype, which does not link it. A library once loaded stays loaded until
// the process ends, so the functions resolved from it stay valid whatever
// becomes of the SharedLibrary object. Thread-safe.

#include "foundation/kavro_error.h"

#include <QByteArray>

namespace kavro {

// A library or one of its functions could not be found: the library is not
// installed, or is another version than the one built against.
class SharedLibraryError final : public Error {
public:
    using Error::Error;
    [[nodiscard]] QString domain() const override { return QStringLiteral("SharedLibrary"); }
};

class SharedLibrary final {
public:
    // Loads the library of that name (a soname, found where the system's
    // libraries are), with every function bound at once. Throws SharedLibraryError.
    explicit SharedLibrary(QByteArray soname);

    // Sets `function` to the library's function `name`. Throws SharedLibraryError.
    template <typename Function>
    void resolve(Function*& function, const char* name) const {
        function = reinterpret_cast<Function*>(address(name));
    }
    // The address of `name` in the library or the ones it loaded; throws SharedLibraryError.
    [[nodiscard]] void* address(const char* name) const;
    // The same, or null when it has none.
    [[nodiscard]] void* find(const char* name) const noexcept;

    [[nodiscard]] const QByteArray& soname() const { return m_soname; }

    // Whether a library of that soname is in the process now, loaded by anyone.
    [[nodiscard]] static bool isLoaded(const QByteArray& soname);

private:
    QByteArray m_soname;
    void* m_handle = nullptr;
};

} // namespace kavro
