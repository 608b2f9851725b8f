/*
 * Reads typed component fields out of a JSON object for the scene loader. The Read overloads share
 * one path: Find looks up the key, an absent key leaves the target alone, and a value of the wrong
 * shape goes to Fail, which records the problem instead of throwing. A caller can therefore issue
 * a run of reads and check error() once at the end. Lists and vectors are gathered in a local
 * first, so a bad element does not leave a half-written target.
 */
#include "engine/SceneFields.h"

#include "engine/Layers.h"

namespace engine {

// A key whose value is JSON null counts as present and gives a non-null pointer, so the plain
// reads report it as a wrong type.
const nlohmann::json* SceneFields::Find(const std::string& key) const {
    if (!fields_.is_object()) return nullptr;
    auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : &*it;
}

void SceneFields::Fail(const std::string& key, const std::string& problem) {
    // Later problems are ignored, so the message names the first field that went wrong.
    if (!error_) error_ = "field '" + key + "': " + problem;
}

void SceneFields::Read(const std::string& key, bool& out) {
    if (const auto* v = Find(key)) {
        if (v->is_boolean()) out = v->get<bool>();
        else Fail(key, "expected true or false");
    }
}

void SceneFields::Read(const std::string& key, int& out) {
    if (const auto* v = Find(key)) {
        // The range is tested in 64 bits before narrowing: 2147483648 is refused instead of
        // wrapping. A number written as 3.0 is a floating-point value in JSON terms and is refused
        // as well.
        if (v->is_number_integer() && v->get<long long>() >= INT32_MIN && v->get<long long>() <= INT32_MAX) {
            out = v->get<int>();
        } else {
            Fail(key, "expected a 32-bit integer");
        }
    }
}

void SceneFields::Read(const std::string& key, float& out) {
    if (const auto* v = Find(key)) {
        if (v->is_number()) out = v->get<float>();
        else Fail(key, "expected a number");
    }
}

void SceneFields::Read(const std::string& key, double& out) {
    if (const auto* v = Find(key)) {
        if (v->is_number()) out = v->get<double>();
        else Fail(key, "expected a number");
    }
}

void SceneFields::Read(const std::string& key, std::string& out) {
    if (const auto* v = Find(key)) {
        if (v->is_string()) out = v->get<std::string>();
        else Fail(key, "expected a text");
    }
}

namespace {
// Copies a JSON array of minCount to maxCount numbers into out, which must have room for maxCount.
// Elements before a bad one are already written when it returns false, so callers pass a scratch
// array.
bool Numbers(const nlohmann::json& v, std::size_t minCount, std::size_t maxCount, float* out) {
    if (!v.is_array() || v.size() < minCount || v.size() > maxCount) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}
}  // namespace

void SceneFields::Read(const std::string& key, Vector3& out) {
    if (const auto* v = Find(key)) {
        float n[3];
        if (Numbers(*v, 3, 3, n)) out = {n[0], n[1], n[2]};
        else Fail(key, "expected [x, y, z]");
    }
}

void SceneFields::Read(const std::string& key, Vector2& out) {
    if (const auto* v = Find(key)) {
        float n[2];
        if (Numbers(*v, 2, 2, n)) out = {n[0], n[1]};
        else Fail(key, "expected [x, y]");
    }
}

void SceneFields::Read(const std::string& key, Color& out) {
    if (const auto* v = Find(key)) {
        // Prefilled with ones so that a three-number color comes out opaque: [0.5, 0, 0] gives an
        // alpha of 1.
        float n[4] = {1, 1, 1, 1};
        if (Numbers(*v, 3, 4, n)) out = {n[0], n[1], n[2], n[3]};
        else Fail(key, "expected [r, g, b] or [r, g, b, a]");
    }
}

void SceneFields::Read(const std::string& key, Quaternion& out) {
    if (const auto* v = Find(key)) {
        float n[3];
        // The file holds three angles; a four-number quaternion is refused by the count check.
        if (Numbers(*v, 3, 3, n)) out = Quaternion::Euler(n[0], n[1], n[2]);
        else Fail(key, "expected Euler angles [x, y, z]");
    }
}

void SceneFields::Read(const std::string& key, std::vector<int>& out) {
    if (const auto* v = Find(key)) {
        std::vector<int> list;
        if (v->is_array()) {
            for (const auto& item : *v) {
                if (!item.is_number_integer()) return Fail(key, "expected a list of integers");
                list.push_back(item.get<int>());
            }
            // Reached only when every element passed; [1, "a"] returns earlier and leaves out as
            // it was. An empty array does empty the target.
            out = std::move(list);
        } else {
            Fail(key, "expected a list of integers");
        }
    }
}

void SceneFields::Read(const std::string& key, std::vector<float>& out) {
    if (const auto* v = Find(key)) {
        std::vector<float> list;
        if (v->is_array()) {
            for (const auto& item : *v) {
                if (!item.is_number()) return Fail(key, "expected a list of numbers");
                list.push_back(item.get<float>());
            }
            out = std::move(list);
        } else {
            Fail(key, "expected a list of numbers");
        }
    }
}

void SceneFields::Read(const std::string& key, std::vector<std::string>& out) {
    if (const auto* v = Find(key)) {
        std::vector<std::string> list;
        if (v->is_array()) {
            for (const auto& item : *v) {
                if (!item.is_string()) return Fail(key, "expected a list of texts");
                list.push_back(item.get<std::string>());
            }
            out = std::move(list);
        } else {
            Fail(key, "expected a list of texts");
        }
    }
}

void SceneFields::ReadMask(const std::string& key, LayerMask& out) {
    const auto* v = Find(key);
    if (v == nullptr) return;
    // A bare number is taken as the finished mask, while numbers inside a list are layer indexes:
    // 5 sets bits 0 and 2, but [5] sets bit 5 and gives 32.
    if (v->is_number_unsigned()) {
        out = v->get<LayerMask>();
        return;
    }
    if (!v->is_array()) return Fail(key, "expected a list of layer names");
    LayerMask mask = 0;
    for (const auto& item : *v) {
        // Stays -1 for an element that is neither text nor integer, which the range check below
        // then refuses.
        int layer = -1;
        if (item.is_string()) layer = Layers::NameToLayer(item.get<std::string>());
        else if (item.is_number_integer()) layer = item.get<int>();
        if (layer < 0 || layer > 31) return Fail(key, "unknown layer " + item.dump());
        // The unsigned 1 keeps the shift defined for layer 31. Repeated layers change nothing.
        mask |= (1u << layer);
    }
    out = mask;
}

}  // namespace engine
