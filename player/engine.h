#pragma once
// The music engine's public face: what the player core, the decoder and output
// stages and the scene parts build on.
#include "player/audio_stage.h"
#include "player/engine_context.h"
#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_paths.h"
#include "player/engine_sync.h"
#include "player/engine_thread.h"
#include "player/file_input_stage.h"
#include "player/player_events.h"
#include "player/player_prefs.h"
#include "player/property_table.h"
#include "player/pull_buffer.h"
