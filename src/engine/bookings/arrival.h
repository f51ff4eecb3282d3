#pragma once
// 到店: the customer of a booking has come. In one transaction the visit's services booked for its first time start
// on the room board (each on its booked room with its booked technician, who leaves the queue; a service booked by
// room alone takes the technician whose turn it is), the deposit becomes the first order's first payment, and those
// services are 已到店 with their order's id; services booked after them stay booked and arrive in their turn. A
// refusal (the room not free, the technician busy or resting...) changes nothing.

#include "engine/bookings/bookings.h"

BookingOutcome arriveBooking(int id);
