#pragma once

#include "core/async/exceptions.h"

// The service took a request that makes a message but its answer holds none (no record, or one
// that is not a message): there is no cause worth telling the user beyond that it failed.
class AnswerWithoutMessageException : public CorvessaException {
public:
    AnswerWithoutMessageException() : CorvessaException(QStringLiteral("The service answered without the message")) {}
};
