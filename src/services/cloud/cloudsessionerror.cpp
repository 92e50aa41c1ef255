/*
 * Turns each refusal of the cloud session into the text shown to the user, one fixed string per
 * enumerator.
 */
#include "services/cloud/cloudsessionerror.h"

namespace tomekeeper {

QString cloudSessionErrorMessage(CloudSessionError error)
{
    switch (error) {
    case CloudSessionError::notConfigured:
        // This build takes the two settings from its build configuration.
        return QStringLiteral("Cloud sharing has not been configured yet. Add the Supabase project URL and "
                              "publishable key to the app's build configuration.");
    case CloudSessionError::invalidEmail:
        return QStringLiteral("Enter a valid email address.");
    case CloudSessionError::invalidCode:
        return QStringLiteral("Enter the six-digit code from your email.");
    case CloudSessionError::signedOut:
        return QStringLiteral("Sign in to your Cloud Account first.");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new enumerator has no message.
    return {};
}

} // namespace tomekeeper
