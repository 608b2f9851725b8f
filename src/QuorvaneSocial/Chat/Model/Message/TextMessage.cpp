/*
 * Wraps a plain string in a shared text message, empty strings included.
 */
#include "QuorvaneSocial/Chat/Model/Message/TextMessage.h"

std::shared_ptr<TextMessage> TextMessage::FromData(const std::string& text) {
    auto message = std::make_shared<TextMessage>();
    message->Text = text;
    return message;
}
