/*
 * Checks the engine's particle, animator, animation and audio components, which model state over
 * time without drawing or playing anything in these tests. Components are mostly built from scene
 * JSON through Read, then moved by hand with Advance so that each count, alpha or time can be
 * worked out exactly. One audio test runs a full Application instead, because its events carry a
 * frame number and a time. AudioLog is static, so the audio tests reset it before and after.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Animator.h"
#include "engine/Application.h"
#include "engine/AudioSource.h"
#include "engine/Clock.h"
#include "engine/ParticleSystem.h"
#include "engine/SceneFields.h"
#include "engine/UI.h"
#include "support/ConsoleCapture.h"

using namespace engine;

namespace {

// Adds a component with scene fields the way a scene load does: fields first, then
// the wake (only when the object was active).
template <typename T>
T* Read(GameObject& go, const char* json, std::optional<std::string>* error = nullptr) {
    const bool active = go.activeSelf();
    // While the object is inactive AddComponent does not wake the component, so options such as
    // playOnAwake are read before they are acted on.
    go.SetActive(false);
    T* c = go.AddComponent<T>();
    const nlohmann::json fields = nlohmann::json::parse(json);
    SceneFields f(fields, nullptr);
    c->Deserialize(f);
    // Wakes the component if the object was active on entry. A caller that deactivated it first
    // gets it back inactive and picks the moment of waking itself.
    go.SetActive(active);
    // A caller that passes error checks it itself; for the others a field error fails the test
    // here.
    if (error != nullptr) *error = f.error();
    else EXPECT_FALSE(f.error()) << *f.error();
    return c;
}

}  // namespace

TEST(ParticleSystem, CountFollowsEmissionAndDiesOutAfterStop) {
    auto go = std::make_shared<GameObject>("Wheel");
    auto* ps = Read<ParticleSystem>(
        *go, R"({"rateOverTime": 4, "startLifetime": 1, "startSpeed": [2, 4], "playOnAwake": false})");
    EXPECT_EQ(ps->main.startSpeed.mode, MinMaxCurve::Mode::TwoConstants);
    EXPECT_EQ(ps->main.startSpeed.constantMin, 2);
    EXPECT_EQ(ps->main.startSpeed.constantMax, 4);
    EXPECT_FALSE(ps->isPlaying()) << "playOnAwake false";

    ps->Play();
    std::vector<int> counts;
    // At 4 per second each 0.25 s step emits one particle. From the fifth step on, one expires as
    // another is born, which holds the count at 4.
    for (int i = 0; i < 6; ++i) {
        ps->Advance(0.25f);
        counts.push_back(ps->particleCount());
    }
    // Each particle lives 1 s, so the count levels off at rate x lifetime.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 4, 4}));

    // Ends emission but keeps the living particles, which then expire one per step.
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    counts.clear();
    for (int i = 0; i < 4; ++i) {
        ps->Advance(0.25f);
        counts.push_back(ps->particleCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_TRUE(ps->isStopped());
}

TEST(ParticleSystem, OneShotStopsEmittingAtItsDurationAndPlayOnAwakeStarts) {
    auto go = std::make_shared<GameObject>("Dust");
    go->SetActive(false);
    // The 10 s lifetime outlasts the test, so the count equals the number of particles ever
    // emitted.
    auto* ps = Read<ParticleSystem>(*go, R"({"loop": false, "duration": 1, "rateOverTime": 4, "startLifetime": 10})");
    go->SetActive(true);  // OnEnable with playOnAwake
    ASSERT_TRUE(ps->isPlaying());
    // Runs for 2 s, twice the duration, so emission past the end would show up as more than 4
    // particles.
    for (int i = 0; i < 8; ++i) ps->Advance(0.25f);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 4) << "one second of emission at 4 per second";
    ps->main.startColor = {1, 1, 1, 0};
    // Removes the particles at once although their lifetime has not run out.
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST(ParticleSystem, CurvesRefuseWhatIsNotANumberOrAPair) {
    for (const char* bad : {R"({"startSpeed": [1]})", R"({"startSpeed": "fast"})", R"({"rateOverTime": [1, 2, 3]})"}) {
        auto go = std::make_shared<GameObject>("P");
        std::optional<std::string> error;
        // Passing error turns off Read's own check, since here a refusal is the expected result.
        Read<ParticleSystem>(*go, bad, &error);
        EXPECT_TRUE(error.has_value()) << bad;
    }
}

TEST(Animator, RecordsCallsAndFollowsTransitionsOnTriggers) {
    auto go = std::make_shared<GameObject>("Hand");
    go->SetActive(false);
    // "Any" matches whatever state is current, while the other transition needs Idle. A condition
    // is the name of a trigger or a bool.
    auto* a = Read<Animator>(*go, R"({"defaultState": "Idle", "transitions": [
        {"from": "Idle", "to": "Tap", "condition": "tap"},
        {"from": "Any", "to": "Gone", "condition": "hide"}]})");
    go->SetActive(true);
    EXPECT_EQ(a->currentState(), "Idle");

    a->SetFloat("speed", 2.5f);
    a->SetTrigger("tap");
    // The setter takes the transition itself; no Advance is needed.
    EXPECT_EQ(a->currentState(), "Tap");
    EXPECT_FALSE(a->IsTriggerSet("tap")) << "a transition consumes its trigger";
    a->SetTrigger("tap");  // no transition from Tap: stays set
    EXPECT_EQ(a->currentState(), "Tap");
    EXPECT_TRUE(a->IsTriggerSet("tap"));
    // A bool can drive a transition too, here from Tap through the "Any" rule.
    a->SetBool("hide", true);
    EXPECT_EQ(a->currentState(), "Gone");
    a->Play("Gone");
    // Entering the default state counts, and so does playing the state that is already current.
    EXPECT_EQ(a->stateEnteredCount(), 4) << "Idle, Tap, Gone, and Gone again";

    std::vector<std::string> kinds;
    // The log holds setter and Play calls, including the trigger that led nowhere. Queries and the
    // transitions themselves are not in it.
    for (const auto& c : a->calls()) kinds.push_back(c.kind + " " + c.name);
    EXPECT_EQ(kinds, (std::vector<std::string>{"SetFloat speed", "SetTrigger tap", "SetTrigger tap", "SetBool hide",
                                                "Play Gone"}));
    EXPECT_FLOAT_EQ(a->GetFloat("speed"), 2.5f);
    EXPECT_EQ(a->GetInteger("missing"), 0);
}

TEST(Animation, PlaysNamedClipsForTheirLength) {
    testsupport::ConsoleCapture console;
    auto go = std::make_shared<GameObject>("Popup");
    go->SetActive(false);
    auto* anim = Read<Animation>(*go, R"({"clip": "UPGRADEVIS", "clips": [
        {"name": "UPGRADEVIS", "length": 0.5, "show": true}, {"name": "UPGRADEVIS 1", "length": 1, "hide": true},
        {"name": "Pulse", "length": 1, "loop": true, "scale": [1, 1.2]}]})");
    go->SetActive(true);
    EXPECT_TRUE(anim->IsPlaying("UPGRADEVIS")) << "plays the default clip automatically";
    // Exactly the clip's length: reaching the end already counts as finished.
    anim->Advance(0.5f);
    EXPECT_FALSE(anim->isPlaying()) << "a clip that does not loop ends at its length";

    // An unknown name returns false and logs one warning.
    EXPECT_FALSE(anim->Play("Missing"));
    EXPECT_EQ(console.Count(LogType::Warning, "Missing"), 1u);
    EXPECT_TRUE(anim->Play("Pulse"));
    // The looping clip wraps at its length of 1 s: 2.25 leaves 0.25.
    anim->Advance(2.25f);
    EXPECT_TRUE(anim->IsPlaying("Pulse"));
    EXPECT_FLOAT_EQ(anim->time(), 0.25f);
    anim->Stop();
    // Without a name Play uses the default clip.
    EXPECT_TRUE(anim->Play());  // stopped and played again, as a money counter does
    // Lists the clips that really started: the automatic start is in, the missing clip is not.
    EXPECT_EQ(anim->played(), (std::vector<std::string>{"UPGRADEVIS", "Pulse", "UPGRADEVIS"}));
}

TEST(Animation, ClipsShowScaleFadeAndHideTheirObjectOverTheirLength) {
    auto go = std::make_shared<GameObject>("Popup");
    auto* panel = go->AddComponent<Image>();
    // An alpha other than 1 shows that fades multiply the graphic's own alpha instead of replacing
    // it.
    panel->color = {1, 1, 1, 0.8f};
    auto* anim = Read<Animation>(*go, R"({"clip": "Open", "playAutomatically": false, "clips": [
        {"name": "Open", "length": 1, "show": true, "scale": [0.5, 1], "fade": [0, 1]},
        {"name": "Close", "length": 1, "fade": [1, 0], "hide": true}]})");
    // Deactivated so that the clip's "show" has something to do when it starts.
    go->SetActive(false);
    ASSERT_TRUE(anim->Play("Open"));
    EXPECT_TRUE(go->activeSelf()) << "shown as it starts";
    // The first values apply in Play itself, before any Advance, so the object does not appear at
    // full size first.
    EXPECT_FLOAT_EQ(go->transform()->localScale().x, 0.5f);
    EXPECT_FLOAT_EQ(panel->color.a, 0.0f);
    anim->Advance(0.5f);
    // Halfway from 0.5 to 1 is 0.75; the fade is at 0.5, and 0.5 * 0.8 gives the alpha of 0.4
    // below.
    EXPECT_FLOAT_EQ(go->transform()->localScale().y, 0.75f);
    EXPECT_FLOAT_EQ(panel->color.a, 0.4f) << "a share of the graphic's own alpha";
    // Goes to 1.1 s, past the end, where the values must stop at the clip's last ones.
    anim->Advance(0.6f);
    EXPECT_FLOAT_EQ(go->transform()->localScale().z, 1.0f);
    EXPECT_FLOAT_EQ(panel->color.a, 0.8f);

    ASSERT_TRUE(anim->Play("Close"));
    // Just short of the end the object is still active; the next 0.02 s crosses it and triggers
    // the hide.
    anim->Advance(0.99f);
    EXPECT_TRUE(go->activeSelf());
    anim->Advance(0.02f);
    EXPECT_FALSE(go->activeSelf()) << "the clip ends the object";
    EXPECT_FALSE(panel->IsVisible());
    ASSERT_TRUE(anim->Play("Open"));  // fades never compound: back to the graphic's own alpha
    anim->Advance(1.5f);
    EXPECT_FLOAT_EQ(panel->color.a, 0.8f);
}

TEST(Animation, AClipTheEngineCannotPlayRefusesTheSceneNamingIt) {
    // In order: a clip that has no effect, an unknown key, a scale that is not a pair, and a
    // default clip that is not in the list.
    const struct {
        const char* fields;
        // Text the error must contain, so that whoever edits the scene can find the clip.
        const char* named;
    } cases[] = {
        {R"({"clips": [{"name": "Pop", "length": 0.2}]})", "Pop"},
        {R"({"clips": [{"name": "Wobble", "length": 1, "wobble": 3}]})", "Wobble"},
        {R"({"clips": [{"name": "Grow", "scale": 2}]})", "Grow"},
        {R"({"clip": "Missing", "clips": [{"name": "Shown", "show": true}]})", "Missing"},
    };
    for (const auto& c : cases) {
        auto go = std::make_shared<GameObject>("Holder");
        std::optional<std::string> error;
        Read<Animation>(*go, c.fields, &error);
        ASSERT_TRUE(error) << c.fields;
        EXPECT_NE(error->find(c.named), std::string::npos) << *error;
    }
}

TEST(Audio, SourcesRecordEveryPlayWithFrameTime) {
    AudioLog::ResetForTests();
    VirtualClock clock;
    Application app(clock);
    auto go = std::make_shared<GameObject>("AudioManager");
    auto* music = Read<AudioSource>(*go, R"({"clip": "bgm", "loop": true, "volume": 0.3, "playOnAwake": false})");
    auto* sfx = go->AddComponent<AudioSource>();
    sfx->playOnAwake = false;
    EXPECT_FALSE(music->isPlaying());
    std::vector<std::string> heard;
    // The listener captures a local vector, so the token is kept to remove it before that vector
    // goes away.
    const auto token = AudioLog::OnEvent().Add([&](const AudioEvent& e) { heard.push_back(e.clip); });

    int frame = 0;
    app.AddHook(FramePhase::Update, [&] {
        ++frame;
        if (frame == 2) music->Play();
        if (frame == 3) sfx->PlayOneShot("click", 0.5f);
        if (frame == 4) music->Stop();
    });
    app.RunFrames(4, 0.5);
    AudioLog::OnEvent().Remove(token);

    const auto& events = AudioLog::Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, AudioEvent::Kind::Play);
    EXPECT_EQ(events[0].clip, "bgm");
    EXPECT_TRUE(events[0].loop);
    EXPECT_FLOAT_EQ(events[0].volume, 0.3f);
    // The second frame of 0.5 s ends at 1.0. This is the uncapped time: with each delta cut to 1/3
    // s, Time::time() would give 2/3.
    EXPECT_DOUBLE_EQ(events[0].time, 1.0);
    EXPECT_EQ(events[0].frame, 2);
    EXPECT_EQ(events[1].kind, AudioEvent::Kind::PlayOneShot);
    EXPECT_EQ(events[1].clip, "click");
    EXPECT_FLOAT_EQ(events[1].volume, 0.5f) << "source volume times the one-shot scale";
    EXPECT_EQ(events[1].sourceId, sfx->id());
    EXPECT_EQ(events[2].kind, AudioEvent::Kind::Stop);
    // Counts Play and PlayOneShot but not Stop.
    EXPECT_EQ(AudioLog::playCount(), 2u);
    // The listener also hears the Stop event, which carries its clip, hence the second "bgm".
    EXPECT_EQ(heard, (std::vector<std::string>{"bgm", "click", "bgm"}));
    EXPECT_FALSE(sfx->isPlaying()) << "a one-shot leaves the source's own state alone";
    AudioLog::ResetForTests();
}

TEST(Audio, APlayEndsAtAKnownClipLengthUnlessItLoops) {
    AudioLog::ResetForTests();
    // Lengths are registered by clip name; without one a source cannot tell when its clip is over.
    AudioLog::SetClipLength("win", 2);
    auto go = std::make_shared<GameObject>("S");
    auto* s = Read<AudioSource>(*go, R"({"clip": "win", "playOnAwake": false, "volume": 3})");
    EXPECT_FLOAT_EQ(s->volume(), 1) << "volume is clamped to 1";
    s->Play();
    s->Advance(1.5);
    EXPECT_TRUE(s->isPlaying());
    // Brings the total to exactly 2 s, which already ends the clip.
    s->Advance(0.5);
    EXPECT_FALSE(s->isPlaying());
    s->loop = true;
    s->Play();
    // Two full loops of 2 s and 1 s into the third, which is the time checked below.
    s->Advance(5);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_DOUBLE_EQ(s->time(), 1);
    s->clip = "unknown";
    s->loop = false;
    s->Play();
    s->Advance(100);
    EXPECT_TRUE(s->isPlaying()) << "without a known length a clip plays until stopped";
    go->SetActive(false);
    EXPECT_FALSE(s->isPlaying()) << "disabling stops it";
    AudioLog::ResetForTests();
}
