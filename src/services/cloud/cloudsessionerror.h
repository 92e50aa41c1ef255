#pragma once

#include <QString>

namespace tomekeeper {

// The cloud session's own refusals, with the messages the sign-in form and the account section show.
enum class CloudSessionError { notConfigured, invalidEmail, invalidCode, signedOut };

QString cloudSessionErrorMessage(CloudSessionError error);

} // namespace tomekeeper
