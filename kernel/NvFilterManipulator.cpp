#include "NvFilterManipulator.h"

NvFilterManipulator::NvFilterManipulator(QObject* parent) : QObject(parent) {}

NvFilterManipulator::~NvFilterManipulator() = default;

void NvFilterManipulator::constructDataObject(const QDomElement&) {}
