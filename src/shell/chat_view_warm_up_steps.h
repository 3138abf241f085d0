#pragma once

#include "core/providers/provider_container.h"

class ChatMainPane;
class ChatOpenWarmUp;

// Adds to the chat open's idle warm-up what the chats feature cannot make itself: the chat view's
// services, made as the first open would make them (the file chooser, the media tools' look-ups,
// the call and realtime pieces), and a group's header drawn once (its glyphs and style sheets).
void addChatViewWarmUpSteps(ChatOpenWarmUp &warmUp, ProviderContainer &container, bool dark);

// Adds the chat pane's own: the picture its first cross-fade takes of the outgoing view, written
// ahead a band a pass. `pane` must outlive `warmUp`'s run or be destroyed with it.
void addChatPaneWarmUpSteps(ChatOpenWarmUp &warmUp, ChatMainPane &pane);
