#pragma once

class QuorvaneLevel;

// Receives every level the game starts, for the attribution milestones.
class ILevelEventSender {
public:
    virtual ~ILevelEventSender() = default;
    virtual void SendLevelEvents(const QuorvaneLevel& level) = 0;
};
