#pragma once

#include "core/async/exceptions.h"

#include <QString>

#include <exception>

namespace ChatFailure {
// "Failed to <action> (HTTP <status>): <message>" for an answer with an error status, the message
// being the body's "message" when it has one; "Failed to <action>: <cause>" for anything else.
[[nodiscard]] QString text(const QString &action, const std::exception_ptr &error);
// The HTTP status of an ApiException with an answer; 0 for anything else.
[[nodiscard]] int httpStatus(const std::exception_ptr &error);
// True for an AccountChangedException.
[[nodiscard]] bool isAccountChange(const std::exception_ptr &error);
} // namespace ChatFailure
