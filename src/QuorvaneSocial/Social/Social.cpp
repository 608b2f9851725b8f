#include "QuorvaneSocial/Social/Social.h"

namespace QuorvaneSocial {

Social& Social::Instance() {
    static Social instance;
    return instance;
}

void Social::ResetForTests() { Instance().socialConfig_ = QuorvaneSocial::SocialConfig(); }

}  // namespace QuorvaneSocial
