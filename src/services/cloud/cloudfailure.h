#pragma once

#include "platform/backend/backenderror.h"
#include "services/cloud/cloudsessionerror.h"

#include <QString>

#include <optional>

namespace tomekeeper {

// Why a cloud session operation failed: the session's own refusal, the backend's error unchanged, or a
// local failure (the library could not be backed up or saved).
struct CloudFailure {
    std::optional<CloudSessionError> sessionError;
    std::optional<BackendError> backendError;
    QString localMessage;

    static CloudFailure session(CloudSessionError error) { return {error, std::nullopt, {}}; }
    static CloudFailure backend(const BackendError &error) { return {std::nullopt, error, {}}; }
    static CloudFailure local(const QString &message) { return {std::nullopt, std::nullopt, message}; }

    QString description() const
    {
        if (sessionError)
            return cloudSessionErrorMessage(*sessionError);
        if (backendError)
            return backendError->description();
        return localMessage;
    }
};

} // namespace tomekeeper
