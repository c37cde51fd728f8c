#pragma once
// Every control class: include this where controls are created by type.
#include "items/ItemBase.h"
#include "items/ItemKeyboard.h"
#include "items/ItemLayoutManager.h"
#include "items/ItemMultipad.h"
#include "items/ItemPad.h"
#include "items/ItemSlider.h"
