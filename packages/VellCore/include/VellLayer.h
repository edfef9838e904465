/*
 * Wraps one of five layer records in a variant, so that one list can hold mixed layers. The
 * constructor used picks the alternative, kind() reports it and the typed accessors point to it,
 * while zindex() and frame() work for every kind.
 */
#pragma once

#include "VellGraphicLayer.h"
#include "VellImageLayer.h"
#include "VellNodeLayer.h"
#include "VellStampLayer.h"
#include "VellTextboxLayer.h"

#include <variant>

// One layer of a template: exactly one of the five payload kinds.
class VellLayer {
public:
    // Must keep the order of Payload's alternatives, because kind() casts the variant's index: a
    // text box has index 2, which is Kind::textbox.
    enum class Kind { graphic, image, textbox, node, stamp };
    using Payload = std::variant<VellGraphicLayer, VellImageLayer, VellTextboxLayer, VellNodeLayer, VellStampLayer>;

    VellLayer(VellGraphicLayer payload) : m_payload(std::move(payload)) {}
    VellLayer(VellImageLayer payload) : m_payload(std::move(payload)) {}
    VellLayer(VellTextboxLayer payload) : m_payload(std::move(payload)) {}
    VellLayer(VellNodeLayer payload) : m_payload(std::move(payload)) {}
    VellLayer(VellStampLayer payload) : m_payload(std::move(payload)) {}

    Kind kind() const { return Kind(m_payload.index()); }
    const Payload &payload() const { return m_payload; }

    // Null when another kind is held; the pointer leads into this layer and must not outlive it.
    const VellGraphicLayer *graphic() const { return std::get_if<VellGraphicLayer>(&m_payload); }
    const VellImageLayer *image() const { return std::get_if<VellImageLayer>(&m_payload); }
    const VellTextboxLayer *textbox() const { return std::get_if<VellTextboxLayer>(&m_payload); }
    const VellNodeLayer *node() const { return std::get_if<VellNodeLayer>(&m_payload); }
    const VellStampLayer *stamp() const { return std::get_if<VellStampLayer>(&m_payload); }

    qint64 zindex() const
    {
        // Compiles only while every payload has a zindex of the same type.
        return std::visit([](const auto &p) { return p.zindex; }, m_payload);
    }
    QRectF frame() const
    {
        return std::visit([](const auto &p) { return p.frame; }, m_payload);
    }

    bool operator==(const VellLayer &) const = default;

private:
    Payload m_payload;
};
