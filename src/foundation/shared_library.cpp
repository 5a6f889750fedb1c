#include "foundation/shared_library.h"

#include <dlfcn.h>

namespace kavro {

namespace {

QString lastLoaderError() {
    const char* error = ::dlerror();
    return error != nullptr ? QString::fromLocal8Bit(error) : QStringLiteral("unknown reason");
}

} // namespace

SharedLibrary::SharedLibrary(QByteArray soname)
    : m_soname(std::move(soname)) {
    // Never closed: what was resolved from it may be called until the process ends.
    m_handle = ::dlopen(m_soname.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_handle == nullptr)
        throw SharedLibraryError(
            QStringLiteral("Could not load %1: %2").arg(QString::fromLatin1(m_soname), lastLoaderError()));
}

void* SharedLibrary::address(const char* name) const {
    if (void* found = find(name))
        return found;
    throw SharedLibraryError(QStringLiteral("%1 has no function %2")
                                 .arg(QString::fromLatin1(m_soname), QString::fromLatin1(name)));
}

void* SharedLibrary::find(const char* name) const noexcept {
    return ::dlsym(m_handle, name);
}

bool SharedLibrary::isLoaded(const QByteArray& soname) {
    // RTLD_NOLOAD only answers whether it is there; the reference it takes is given back at once.
    void* handle = ::dlopen(soname.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

} // namespace kavro
