#pragma once
// Found first by online/ alone: every widget header of Qt includes this one,
// so a widget in the services floor stops the build here.
#error "online/ holds services only: widgets belong in a view folder (web/ for the web pages)"
