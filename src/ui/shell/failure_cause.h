#pragma once

// Why a request to a language model failed, in words the user can act on:
// the service refused the key (401, 403), the model server could not be
// reached, it took too long to answer (a time-out once the request had
// reached it), it failed with a 5xx status (named), the answer was cut off
// after the server had begun it, or the model answered nothing usable. The
// lines about the key and the server say where they are set. The Iris
// panel shows the line under a failed summary; a chat shows it where the
// question was asked.
//
//   errorLabel->setText(modelFailureCause(failure));   // empty: the cause is not known
//   chatNote->setText(chatFailureMessage(failure));
//
// Pure functions; the main thread (the texts are translated).

#include <QString>

#include <exception>

namespace kavro {

// The line for a failure's cause; empty for a cause not listed above.
[[nodiscard]] QString modelFailureCause(const std::exception_ptr& error);

// Whether the user can mend the failure in the Language Model settings: no
// model could take the task (ModelUnavailableError: a key, a server or a
// model missing), the service refused the key, the model server could not
// be reached (its address), or the model answered nothing usable (its line
// asks the user to choose another model).
[[nodiscard]] bool modelSettingsCanMend(const std::exception_ptr& error);

// Why a summary could not be made, for a view that shows it apart from the
// Iris panel (a stored entry kept without a summary, a meeting): what is
// missing when no model could write it (ModelUnavailableError), that its
// transcript is missing when the file is gone, the cause's line where it is
// known (an empty summary is the model answering nothing usable), otherwise
// empty.
[[nodiscard]] QString summaryFailureCause(const std::exception_ptr& error);

// What a chat shows for a question that got no complete answer: what is
// missing when no model could answer (ModelUnavailableError), the cause's
// line where it is known, otherwise the chat failure's sentence with its code.
[[nodiscard]] QString chatFailureMessage(const std::exception_ptr& error);

} // namespace kavro
