#pragma once
// A small flat world with the built-in group definitions, a group manager
// and a tactical map; units are test units that remember their type name.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "frame/settings_store.h"
#include "frame/string_list.h"
#include "tests/world/world_fixture.h"
#include "units/group_definitions.h"
#include "units/group_manager.h"
#include "units/tactical_map.h"

class NamedTestUnit : public TestUnit {
 public:
  std::string typeName;
};

class GroupsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gUnitMaker = [](const char* name) -> SceneUnit* {
      auto* u = new NamedTestUnit;
      if (name) u->typeName = name;
      return u;
    };
    gHeightGrid = gWorld.AllocateGrids();
    gGroupDefs = new GroupDefinitionTable;
    gGroupDefs->BuildAll();
    gGroups = new GroupManager;
    gTacticalMap = new TacticalMap;
  }
  void TearDown() override {
    delete gTacticalMap;
    gTacticalMap = nullptr;
    delete gGroups;
    gGroups = nullptr;
    delete gGroupDefs;
    gGroupDefs = nullptr;
    gSettings = nullptr;
    WorldTest::TearDown();
  }
  // The settings' aircraft list.
  void SetAircraft(std::initializer_list<const char*> names) {
    settings_ = std::make_unique<SettingsStore>();
    settings_->aircraftList = std::make_unique<StringList>();
    for (const char* n : names) settings_->aircraftList->Append(n);
    gSettings = settings_.get();
  }

  std::unique_ptr<SettingsStore> settings_;
};
