#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Math.h"

// One element of an offer screen (an image, a text, a button) as the design tool
// exports it. Texts may be null; the colours go through ColorConverter.
class ComponentData {
public:
    std::optional<std::string> type;
    std::optional<std::string> url;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<std::string> characters;
    std::optional<std::string> action;
    double font_size = 0;
    std::optional<std::string> animation_url;
    std::optional<std::string> font_post_script_name;
    std::optional<engine::Color> stroke;
    double stroke_weight = 0;
    std::optional<engine::Color> fill;
    double rotation = 0;
    std::optional<std::string> name;
    std::optional<std::string> text_align_horizontal;
    std::optional<std::string> text_align_vertical;
    double real_w = 0;
    double real_h = 0;

    static ComponentData FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};
