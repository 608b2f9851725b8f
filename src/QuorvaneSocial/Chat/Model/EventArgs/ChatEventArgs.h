/*
 * Bundles what each chat event hands to its listeners. The message, history and denial types pair
 * a channel id with a payload held by value, while the connection and error types carry plain
 * values. Copying a MessageContentPayload still shares its SpecificPayload, which is a shared_ptr,
 * so a listener that changes it changes it for other copies too.
 */
#pragma once

#include <string>

#include "QuorvaneSocial/Chat/Model/Payload/DeletedMessagePayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/DeniedPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/HistoryDeliveredPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/MessageContentPayload.h"
#include "QuorvaneSocial/Chat/Model/Wrapper/AckPayloadWrapper.h"

// The arguments of the protocol client's events; the client fills them.

class ConnectionStatusEventArgs {
public:
    bool IsConnected = false;
    std::string Reason;
};

class ErrorEventArgs {
public:
    std::string Title;
    std::string Message;
};

class MessageCreatedEventArgs {
public:
    std::string ChannelId;
    MessageContentPayload Message;
};

class MessageUpdatedEventArgs {
public:
    std::string ChannelId;
    MessageContentPayload Message;
};

class MessageDeletedEventArgs {
public:
    std::string ChannelId;
    DeletedMessagePayload DeletionInfo;
};

class MessageAcknowledgedEventArgs {
public:
    std::string ChannelId;
    // The wrapper's PayloadType names what its payload holds.
    AckPayloadWrapper AckInfo;
};

class HistoryReceivedEventArgs {
public:
    std::string ChannelId;
    HistoryDeliveredPayload History;
};

class RequestDeniedEventArgs {
public:
    std::string ChannelId;
    DeniedPayload DenialInfo;
};
