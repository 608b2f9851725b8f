#pragma once

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Inbox::Model::Request {

// The body of the inbox fetch: the common fields and "request_id".
class GetInboxRequest : public QuorvaneSocial::Model::SocialBaseData {};

}  // namespace QuorvaneSocial::Inbox::Model::Request
