#pragma once
namespace duve::sim {
class Simulator;
}
