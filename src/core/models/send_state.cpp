/*
 * Translates send states to and from their texts by searching one table in both directions, with
 * overloads that pass a missing value through.
 */
#include "core/models/send_state.h"

#include <array>
#include <utility>

namespace {

// A state added to the enum needs a row here and a larger array size; without a row its text is
// empty and cannot be read back.
constexpr std::array<std::pair<SendState, const char16_t *>, 7> kSendStateTexts{{
    {SendState::Sending, u"sending"},
    {SendState::Queued, u"queued"},
    {SendState::Failed, u"failed"},
    {SendState::Sent, u"sent"},
    {SendState::Delivered, u"delivered"},
    {SendState::Read, u"read"},
    {SendState::Retrying, u"retrying"},
}};

} // namespace

std::optional<SendState> sendStateFromText(const QString &text)
{
    for (const auto &[state, name] : kSendStateTexts) {
        if (QStringView(text) == QStringView(name))
            return state;
    }
    return std::nullopt;
}

std::optional<SendState> sendStateFromText(const std::optional<QString> &text)
{
    return text ? sendStateFromText(*text) : std::nullopt;
}

QString sendStateText(std::optional<SendState> state)
{
    return state ? sendStateText(*state) : QString();
}

QString sendStateText(SendState state)
{
    for (const auto &[candidate, name] : kSendStateTexts) {
        if (candidate == state)
            return QString::fromUtf16(name);
    }
    return {};
}

bool isWaitingToSend(std::optional<SendState> state)
{
    // A missing state equals none of the three, so it does not count as waiting.
    return state == SendState::Sending || state == SendState::Queued || state == SendState::Retrying;
}
