/*
 * Reads one inbox entry key by key into a default-made item, so a member that Read leaves alone
 * stays 0 (Id) or empty (the others).
 */
#include "QuorvaneSocial/Inbox/Model/InboxItem.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Inbox::Model {

using platform::json_read::Read;

InboxItem InboxItem::FromJson(const nlohmann::json& json) {
    InboxItem item;
    Read(json, "id", item.Id);
    Read(json, "owner_social_id", item.OwnerSocialId);
    Read(json, "sender_social_id", item.SenderSocialId);
    Read(json, "sender_player_info", item.SenderPlayerInfo);
    Read(json, "metadata", item.Metadata);
    Read(json, "created_at", item.CreatedAt);
    return item;
}

}  // namespace QuorvaneSocial::Inbox::Model
