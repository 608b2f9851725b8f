/*
 * Maps one screen element between JSON and ComponentData in both directions. FromJson starts from
 * a default record and lets Read fill the fields in place by key, while the two colours are
 * fetched with Member and converted by ColorConverter. ToJson writes the same twenty keys, so a
 * key added or renamed on one side needs the same change on the other.
 */
#include "QuorvaneCore/Core/DataModels/ComponentData.h"

#include "QuorvaneCore/Core/Utilities/ColorConverter.h"
#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

ComponentData ComponentData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Member;
    using platform::json_read::Read;
    ComponentData d;
    Read(json, "type", d.type);
    Read(json, "url", d.url);
    Read(json, "x", d.x);
    Read(json, "y", d.y);
    Read(json, "width", d.width);
    Read(json, "height", d.height);
    Read(json, "characters", d.characters);
    Read(json, "action", d.action);
    Read(json, "font_size", d.font_size);
    Read(json, "animation_url", d.animation_url);
    Read(json, "font_post_script_name", d.font_post_script_name);
    // The colour is assigned outright, so whatever ColorConverter returns for this member, even an
    // empty optional, becomes the field's value.
    d.stroke = ColorConverter::FromJson(Member(json, "stroke"));
    Read(json, "stroke_weight", d.stroke_weight);
    d.fill = ColorConverter::FromJson(Member(json, "fill"));
    Read(json, "rotation", d.rotation);
    Read(json, "name", d.name);
    Read(json, "text_align_horizontal", d.text_align_horizontal);
    Read(json, "text_align_vertical", d.text_align_vertical);
    Read(json, "real_w", d.real_w);
    Read(json, "real_h", d.real_h);
    return d;
}

nlohmann::ordered_json ComponentData::ToJson() const {
    using platform::json_write::Text;
    // ordered_json keeps insertion order, so the order of the assignments below is the order of
    // the keys in the output.
    nlohmann::ordered_json json;
    json["type"] = Text(type);
    json["url"] = Text(url);
    json["x"] = x;
    json["y"] = y;
    json["width"] = width;
    json["height"] = height;
    json["characters"] = Text(characters);
    json["action"] = Text(action);
    json["font_size"] = font_size;
    json["animation_url"] = Text(animation_url);
    json["font_post_script_name"] = Text(font_post_script_name);
    json["stroke"] = ColorConverter::ToJson(stroke);
    json["stroke_weight"] = stroke_weight;
    json["fill"] = ColorConverter::ToJson(fill);
    json["rotation"] = rotation;
    json["name"] = Text(name);
    json["text_align_horizontal"] = Text(text_align_horizontal);
    json["text_align_vertical"] = Text(text_align_vertical);
    json["real_w"] = real_w;
    json["real_h"] = real_h;
    return json;
}
