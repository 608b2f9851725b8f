/*
 * Holds a chat text; Text is absent on a default-constructed message and present on one made by
 * FromData.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"

class TextMessage : public ChatMessage {
public:
    TextMessage() : ChatMessage(ChatMessageType::TEXT) {}

    std::optional<std::string> Text;

    static std::shared_ptr<TextMessage> FromData(const std::string& text);
};
