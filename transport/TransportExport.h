// SPDX-License-Identifier: MIT
#pragma once
// The transport library exports its two classes and nothing else.
#define CHRONEL_TRANSPORT_API __attribute__((visibility("default")))
