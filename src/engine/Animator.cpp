/*
 * Provides two players for scene objects. Animator moves between named states: its setters log the
 * call and store a value, and a trigger or a true bool then takes at most one transition, while
 * Play jumps straight to a state. Animation runs clips over time: Play applies a clip's start,
 * Update passes the frame time to Advance, and Advance turns the elapsed time into a share of the
 * length, from which Apply sets scale and alpha. Both read their lists in Deserialize, which
 * returns at the first bad entry.
 */
#include "engine/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/Console.h"
#include "engine/SceneFields.h"
#include "engine/Time.h"
#include "engine/UI.h"

namespace engine {

// ---- Animator ----

void Animator::Record(const char* kind, const std::string& name, double value) {
    calls_.push_back({kind, name, value});
}

void Animator::SetTrigger(const std::string& name) {
    Record("SetTrigger", name, 1);
    triggers_[name] = true;
    FollowTransitions();
}

void Animator::ResetTrigger(const std::string& name) {
    Record("ResetTrigger", name, 0);
    triggers_.erase(name);
}

void Animator::SetBool(const std::string& name, bool value) {
    Record("SetBool", name, value ? 1 : 0);
    bools_[name] = value;
    // A false value is only stored, since transitions wait for a condition to be true and none can
    // open on false.
    if (value) FollowTransitions();
}

void Animator::SetFloat(const std::string& name, float value) {
    Record("SetFloat", name, value);
    numbers_[name] = value;
}

void Animator::SetInteger(const std::string& name, int value) {
    Record("SetInteger", name, value);
    // Floats and integers share one map, so a name set one way can be read the other: a float of
    // 2.7 reads as 2 through GetInteger.
    numbers_[name] = value;
}

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

float Animator::GetFloat(const std::string& name) const {
    auto it = numbers_.find(name);
    return it == numbers_.end() ? 0.0f : static_cast<float>(it->second);
}

int Animator::GetInteger(const std::string& name) const {
    auto it = numbers_.find(name);
    return it == numbers_.end() ? 0 : static_cast<int>(it->second);
}

bool Animator::IsTriggerSet(const std::string& name) const { return triggers_.count(name) != 0; }

void Animator::Play(const std::string& stateName, int /*layer*/, float normalizedTime) {
    Record("Play", stateName, normalizedTime);
    // Goes to the state without consulting the transitions; the layer is ignored and the time is
    // only logged.
    Enter(stateName);
}

void Animator::Enter(const std::string& state) {
    state_ = state;
    // Counts entries, not changes, so playing the current state again raises it too.
    ++entered_;
}

void Animator::FollowTransitions() {
    // One step per call: a chain of transitions would need an update loop we do not run.
    for (const Transition& t : transitions) {
        if (t.from != "Any" && t.from != state_) continue;
        if (triggers_.count(t.condition) != 0) {
            // A trigger is used up by the transition it opens. One that opens nothing stays set
            // and can fire on a later call, once the state fits.
            triggers_.erase(t.condition);
            Enter(t.to);
            return;
        }
        if (GetBool(t.condition)) {
            // A bool stays true, so without this a transition from "Any" would enter its own
            // target again on later calls and block the entries after it.
            if (t.to == state_) continue;
            Enter(t.to);
            return;
        }
    }
}

void Animator::Awake() {
    // A state entered before this point is kept rather than reset to the default.
    if (state_.empty() && !defaultState_.empty()) Enter(defaultState_);
}

void Animator::Deserialize(SceneFields& fields) {
    fields.Read("defaultState", defaultState_);
    fields.Read("speed", speed);
    if (fields.Has("transitions")) {
        const nlohmann::json& list = fields.Raw()["transitions"];
        if (!list.is_array()) {
            fields.Fail("transitions", "expected a list of {\"from\", \"to\", \"condition\"}");
            return;
        }
        for (const auto& t : list) {
            // The object test comes first because value() throws on other kinds. A missing key
            // yields null, which is not a string, so it is reported like a wrong one.
            if (!t.is_object() || !t.value("from", nlohmann::json()).is_string() ||
                !t.value("to", nlohmann::json()).is_string() || !t.value("condition", nlohmann::json()).is_string()) {
                fields.Fail("transitions", "every entry needs texts 'from', 'to' and 'condition'");
                return;
            }
            transitions.push_back({t["from"].get<std::string>(), t["to"].get<std::string>(),
                                   t["condition"].get<std::string>()});
        }
    }
}

// ---- Animation ----

const Animation::Clip* Animation::FindClip(const std::string& name) const {
    for (const Clip& c : clips) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

bool Animation::Play() {
    // Having no default clip is allowed and gives no warning, unlike an unknown name below.
    if (clip.empty()) return false;
    return Play(clip);
}

bool Animation::Play(const std::string& clipName) {
    const Clip* c = FindClip(clipName);
    if (c == nullptr) {
        Console::Warning("Animation on '" + name() + "': no clip named '" + clipName + "'");
        return false;
    }
    // Shown first: becoming active must not cut the clip short.
    if (c->show && gameObject() != nullptr && !gameObject()->activeSelf()) gameObject()->SetActive(true);
    // Set after the activation, which may run OnEnable and start the automatic clip; the clip
    // asked for then replaces it.
    playing_ = clipName;
    time_ = 0;
    played_.push_back(clipName);
    // Shows the starting values at once instead of leaving the old look until the next Advance.
    Apply(*c, 0);
    return true;
}

void Animation::Apply(const Clip& c, float share) {
    if (gameObject() == nullptr) return;
    const auto lerp = [share](const std::pair<float, float>& range) {
        // With a range of 0.5 to 1 and a share of 0.25 this gives 0.625. The clamp keeps the
        // result within the range.
        return range.first + (range.second - range.first) * std::clamp(share, 0.0f, 1.0f);
    };
    if (c.scale) {
        const float s = lerp(*c.scale);
        transform()->SetLocalScale({s, s, s});
    }
    if (c.fade) {
        for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>(true)) {
            // The alpha a graphic had when first faded is remembered, and later fades multiply
            // that. At 0.8, halfway through a fade from 1 to 0, it gets 0.4; multiplying the
            // current alpha instead would shrink it further on each update.
            auto known = std::find_if(ownAlpha_.begin(), ownAlpha_.end(), [g](const auto& entry) { return entry.first == g; });
            if (known == ownAlpha_.end()) {
                ownAlpha_.emplace_back(Ref<Graphic>(g), g->color.a);
                known = std::prev(ownAlpha_.end());
            }
            g->color.a = known->second * lerp(*c.fade);
        }
    }
}

void Animation::Stop() {
    playing_.clear();
    time_ = 0;
}

void Animation::Stop(const std::string& clipName) {
    if (playing_ == clipName) Stop();
}

// The clip goes on playing, and its look changes only with the next Advance.
void Animation::Rewind() { time_ = 0; }

void Animation::Advance(float dt) {
    // Written as a negation so that a NaN step is turned away too.
    if (playing_.empty() || !(dt > 0)) return;
    const Clip* c = FindClip(playing_);
    // The name is looked up anew on each step, so a clip gone from the list ends the playback.
    if (c == nullptr) {
        Stop();
        return;
    }
    time_ += dt;
    if (time_ < c->length) {
        // The length is above 0 here, because time_ already is.
        Apply(*c, time_ / c->length);
        return;
    }
    // Carries the overshoot into the next round: with a length of 2, a time of 2.2 becomes 0.2, a
    // share of 0.1. A looping clip of length 0 ends like a plain one, as there is nothing to
    // divide by.
    if (c->loop && c->length > 0) {
        time_ = std::fmod(time_, c->length);
        Apply(*c, time_ / c->length);
        return;
    }
    const Clip ended = *c;  // hiding below may run callbacks that change the clip list
    // Lands exactly on the end values, however far the last step went past the length.
    Apply(ended, 1);
    // Comes before the hiding, so a clip started by a callback during SetActive is not stopped
    // here.
    Stop();
    if (ended.hide && gameObject() != nullptr) gameObject()->SetActive(false);
}

void Animation::OnEnable() {
    if (playAutomatically) Play();
}

void Animation::Update() { Advance(static_cast<float>(Time::deltaTime())); }

void Animation::Deserialize(SceneFields& fields) {
    fields.Read("clip", clip);
    fields.Read("playAutomatically", playAutomatically);
    if (fields.Has("clips")) {
        const nlohmann::json& list = fields.Raw()["clips"];
        if (!list.is_array()) {
            fields.Fail("clips", "expected a list of {\"name\", \"length\", \"loop\"}");
            return;
        }
        for (const auto& c : list) {
            if (!c.is_object() || !c.value("name", nlohmann::json()).is_string()) {
                fields.Fail("clips", "every clip needs a text 'name'");
                return;
            }
            Clip clipDef;
            clipDef.name = c["name"].get<std::string>();
            for (const auto& [key, value] : c.items()) {
                static const char* const kKnown[] = {"name", "length", "loop", "show", "hide", "scale", "fade"};
                // An unknown key is an error rather than ignored, so a misspelt "fade" does not
                // pass unnoticed.
                if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
                    fields.Fail("clips", "clip '" + clipDef.name + "': the engine cannot play '" + key +
                                             "' (a clip may show, hide, scale and fade)");
                    return;
                }
            }
            for (const char* flag : {"show", "hide"}) {
                if (!c.contains(flag)) continue;
                if (!c[flag].is_boolean()) {
                    fields.Fail("clips", "clip '" + clipDef.name + "': '" + flag + "' must be true or false");
                    return;
                }
                (std::string(flag) == "show" ? clipDef.show : clipDef.hide) = c[flag].get<bool>();
            }
            for (const char* range : {"scale", "fade"}) {
                if (!c.contains(range)) continue;
                const auto& r = c[range];
                if (!r.is_array() || r.size() != 2 || !r[0].is_number() || !r[1].is_number() || r[0].get<float>() < 0 ||
                    r[1].get<float>() < 0) {
                    fields.Fail("clips", "clip '" + clipDef.name + "': '" + range + "' must be [from, to], not below 0");
                    return;
                }
                (std::string(range) == "scale" ? clipDef.scale : clipDef.fade) =
                    std::make_pair(r[0].get<float>(), r[1].get<float>());
            }
            // Values count here, not keys: a clip with only "show": false is refused as well.
            if (!clipDef.show && !clipDef.hide && !clipDef.scale && !clipDef.fade) {
                fields.Fail("clips", "clip '" + clipDef.name +
                                         "' does nothing the engine can play: give it show, hide, scale or fade");
                return;
            }
            if (c.contains("length")) {
                if (!c["length"].is_number() || c["length"].get<float>() < 0) {
                    fields.Fail("clips", "clip '" + clipDef.name + "': 'length' must be a number not below 0");
                    return;
                }
                clipDef.length = c["length"].get<float>();
            }
            if (c.contains("loop")) {
                if (!c["loop"].is_boolean()) {
                    fields.Fail("clips", "clip '" + clipDef.name + "': 'loop' must be true or false");
                    return;
                }
                clipDef.loop = c["loop"].get<bool>();
            }
            clips.push_back(clipDef);
        }
    }
    // Has to follow the loop that fills the list. It also reports a default clip when the scene
    // gives no clips at all.
    if (!clip.empty() && FindClip(clip) == nullptr) {
        fields.Fail("clip", "the clip '" + clip + "' is not among the clips, so the engine cannot play it");
    }
}

}  // namespace engine
