/*
 * Simulates another player with a made-up name, a random flag, an online or offline look and small
 * moves along z. Start launches Cycle, which wakes at random intervals, redraws the online state,
 * and may schedule ChangePlayer or start MoveTo. moveCoroutine holds the current move, which Cycle
 * stops before it starts the next.
 */
#include "Scripts/FakePlayer.h"

#include <string>

#include "engine/SceneFields.h"
#include "engine/Time.h"

using engine::Vector3;

void FakePlayer::Start() {
    // Must come before NewName, which makes the first draw. The object's name goes into the seed
    // to tell players apart.
    random_.Seed(engine::Random::DerivedSeed("FakePlayer/" + name()));
    online = true;
    NewName();
    firstPos = transform()->localPosition().z;
    cycleCoroutine = StartCoroutine(Cycle());
    if (onlineOflineImage) onlineOflineImage->color = onlineColor;
    ShowRandomFlag();
}

void FakePlayer::NewName() {
    nameOfPlayer = "PL-" + std::to_string(random_.Range(10000000, 99999999));
    if (nameString) nameString->text = nameOfPlayer;
}

void FakePlayer::ShowRandomFlag() {
    // Without flags there is nothing to show, rather than an index past the list.
    if (flags.empty()) {
        flag = nullptr;
        return;
    }
    // Relies on the integer Range leaving out its upper bound, since flags.size() is no valid
    // index.
    flag = flags[static_cast<std::size_t>(random_.Range(0, static_cast<int>(flags.size())))];
    if (flag) flag->gameObject()->SetActive(true);
}

void FakePlayer::SetFlagAlpha(float alpha) {
    if (flag) flag->color = {1, 1, 1, alpha};
}

engine::Routine FakePlayer::Cycle() {
    while (true) {
        co_await engine::WaitForSeconds(random_.Range(static_cast<float>(kMinCycleSeconds),
                                                      static_cast<float>(kMaxCycleSeconds)));
        // One value in twenty takes the player offline; any other draw on a later pass brings it
        // back.
        if (random_.Range(0, 20) == 1) {
            if (loading) loading->SetActive(true);
            SetFlagAlpha(0.4f);
            online = false;
            if (onlineOflineImage) onlineOflineImage->color = offlineColor;
            // Ends a move midway, so an offline player stands still.
            StopCoroutine(moveCoroutine);
        } else {
            if (loading) loading->SetActive(false);
            SetFlagAlpha(1);
            online = true;
            if (onlineOflineImage) onlineOflineImage->color = onlineColor;
        }
        // A separate draw, so online and offline players alike can be replaced.
        if (random_.Range(0, 20) == 1) {
            if (canvasPart) canvasPart->SetActive(false);
            Invoke([this] { ChangePlayer(); }, kChangePlayerSeconds);
        }
        if (online) {
            StopCoroutine(moveCoroutine);
            const float r = random_.Range(minRandomMovement, maxRandomMovement);
            Vector3 target = transform()->localPosition();
            // The offset counts from firstPos, not from the current z, so moves do not add up:
            // firstPos 10, z 12 and r 3 give 13, not 15.
            target.z = target.z + r < firstPos ? firstPos : firstPos + r;
            moveCoroutine = StartCoroutine(MoveTo(target));
        }
    }
}

// Takes one step per frame and ends within kArrived of the target; at speed 0 it runs until Cycle
// stops it.
engine::Routine FakePlayer::MoveTo(Vector3 target) {
    while (true) {
        co_await engine::EndOfFrame{};
        engine::Transform* t = transform();
        const float step = speed * static_cast<float>(engine::Time::deltaTime());
        t->SetLocalPosition(Vector3::MoveTowards(t->localPosition(), target, step));
        if ((t->localPosition() - target).magnitude() < kArrived) co_return;
    }
}

void FakePlayer::ChangePlayer() {
    if (canvasPart) canvasPart->SetActive(true);
    NewName();
    // ShowRandomFlag only switches a flag on, so the old one must be hidden first or two could
    // show.
    for (const auto& f : flags) {
        if (f) f->gameObject()->SetActive(false);
    }
    ShowRandomFlag();
}

void FakePlayer::Deserialize(engine::SceneFields& f) {
    f.Read("nameString", nameString);
    f.Read("onlineOflineImage", onlineOflineImage);
    f.Read("onlineColor", onlineColor);
    f.Read("offlineColor", offlineColor);
    f.Read("speed", speed);
    f.Read("maxRandomMovement", maxRandomMovement);
    f.Read("minRandomMovement", minRandomMovement);
    f.Read("flags", flags);
    f.Read("canvasPart", canvasPart);
    f.Read("loading", loading);
    if (minRandomMovement > maxRandomMovement) f.Fail("minRandomMovement", "must not exceed maxRandomMovement");
    // Written as a negation so that a NaN speed fails too.
    if (!(speed >= 0)) f.Fail("speed", "expected a speed of 0 or more");
}
