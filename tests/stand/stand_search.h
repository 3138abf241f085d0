#pragma once

// How the stand-in's "/search" words its answer (routes_search): the service may send its hits
// as one list under "results", each naming its kind in "type", or as an object of lists by kind;
// and a hit's "id" may be the bare number or carry its kind ("user_12"). Tests and the
// "search-form" command switch between them.
struct StandSearch {
    enum class Form { Object, List };
    Form form = Form::Object;
    bool prefixedIds = false;
};
