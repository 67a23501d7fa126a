#ifndef ROUTES_H
#define ROUTES_H

#include "catalogue.h"

#include <httplib.h>

class ControlDoor;
class FaultControl;
class FixtureData;
class RequestRecorder;
struct Fault;
struct ParsedRequest;

// Binds the service to the HTTP server: the API, the downloads, the web
// pages and, for tests alone, the control calls (door: who may use them).
// With those, every request outside /__control/ is recorded first, then
// delayed or spoilt by the fault set for its path, and a control call the
// door does not admit is refused and changes nothing; without them (no
// door) /__control/ is no path of the service.
class Routes
{
public:
    Routes(FixtureData &data, RequestRecorder &recorder, FaultControl &faults, const ControlDoor *door);

    void install(httplib::Server &server);

private:
    void handle(const httplib::Request &request, httplib::Response &response, ParsedRequest &parsed);
    void handleControl(const ParsedRequest &parsed, httplib::Response &response);
    Answer produce(const ParsedRequest &parsed);
    Answer download(const ParsedRequest &parsed);
    Answer webPage(const ParsedRequest &parsed);
    void write(const httplib::Request &request, const Answer &answer, httplib::Response &response);
    void writeSpoilt(const Fault &fault, const Answer &answer, httplib::Response &response);

    FixtureData &m_data;
    RequestRecorder &m_recorder;
    FaultControl &m_faults;
    const ControlDoor *const m_door;
    Catalogue m_catalogue;
};

#endif // ROUTES_H
