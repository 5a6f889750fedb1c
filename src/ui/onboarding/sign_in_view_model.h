#pragma once

// SignInViewModel: runs one sign-in with Google or Apple through the
// authentication client, then points the retrieval provider at the signed-in
// user; a failure becomes an error pill and a log line.
//
//   SignInViewModel model({.authentication = &auth, .providers = &slot, .notifications = &notes,
//       .makeProvider = [&](QString customer) { return CarbonRAGProvider::create(customer, carbonEnv); }});
//   model.setWindow(window);                      // the page knows where it is shown
//   const bool signedIn = co_await model.signInWithGoogle();
//
// A sign-in answers true when the user is signed in and the provider slot
// holds a provider for the session user's identifier (upper-case UUID
// text), false otherwise; it never throws. Without a known window it answers
// false at once, silently. One sign-in runs at a time: while one runs,
// isSigningIn() is true (the page disables its buttons) and a second press
// answers false without starting another. A failure posts one pill
// ("OAuth Sign In Failed. (<prefix>-<code>)", 5 seconds, error state, no
// action) and logs "Failed to create or login to Supabase using Google"
// (or Apple) at the failure level with the error.
//
// When no web browser can be opened, the running sign-in keeps waiting and
// manualAddress() holds the sign-in page, for the user to open by hand in a
// browser of their own; it is empty again once the sign-in ends.
//
// Main thread only; the collaborators must outlive every sign-in started.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace kavro {

class AppNotifications;
class AuthenticationClient;
class RAGProvider;
class RetrievalProviderSlot;

class SignInViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInViewModel)

public:
    using ProviderFactory = std::function<std::shared_ptr<RAGProvider>(QString customerID)>;

    struct Environment {
        AuthenticationClient* authentication = nullptr; // required
        RetrievalProviderSlot* providers = nullptr;     // required
        AppNotifications* notifications = nullptr;      // none: no pills
        ProviderFactory makeProvider;                   // required
    };

    enum class Provider { google, apple };

    explicit SignInViewModel(Environment environment, QObject* parent = nullptr);
    ~SignInViewModel() override;

    void setWindow(QWidget* window) { m_window = window; }
    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] bool isSigningIn() const { return m_signingIn; }
    // The page the browser could not open; empty while there is none.
    [[nodiscard]] const QUrl& manualAddress() const { return m_manualAddress; }

    [[nodiscard]] QCoro::Task<bool> signInWithGoogle();
    [[nodiscard]] QCoro::Task<bool> signInWithApple();
    // The same for a model that may be gone when the task runs (then: false).
    [[nodiscard]] static QCoro::Task<bool> signIn(QPointer<SignInViewModel> model, Provider provider);

signals:
    void signingInChanged(bool signingIn);
    void manualAddressChanged(const QUrl& address);

private:
    void setSigningIn(bool signingIn);
    void setManualAddress(const QUrl& address);

    Environment m_environment;
    QPointer<QWidget> m_window;
    bool m_signingIn = false;
    QUrl m_manualAddress;
};

} // namespace kavro
