#pragma once
// The physics kit in one include: foundation, tasks, physics object, scenes, actors, shapes,
// materials, geometry, filtering and events.
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxCloth.h"
#include "Platform/Physics/PxController.h"
#include "Platform/Physics/PxCooking.h"
#include "Platform/Physics/PxFiltering.h"
#include "Platform/Physics/PxFoundation.h"
#include "Platform/Physics/PxGeometry.h"
#include "Platform/Physics/PxJoint.h"
#include "Platform/Physics/PxMaterial.h"
#include "Platform/Physics/PxMeshes.h"
#include "Platform/Physics/PxPhysics.h"
#include "Platform/Physics/PxScene.h"
#include "Platform/Physics/PxShape.h"
#include "Platform/Physics/PxStreams.h"
#include "Platform/Physics/PxTask.h"
