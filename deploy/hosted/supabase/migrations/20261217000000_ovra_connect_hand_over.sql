-- Every connect hands its result over the way Slack's did: the callback keeps it sealed behind a
-- new single-use session key bound to the user who asked for the sign-in link, and saves nothing
-- itself. Only the browser that consented receives the key, and only that user's app can claim
-- it, at the same service, within a minute: Microsoft, Notion, Linear, Todoist and TickTick keep
-- the connection row to save then, Slack its grant. A link opened by someone else than the user
-- who asked for it so connects nobody's account for them.

-- What waited behind Slack's keys lives a minute at most: it goes with the table.
drop function public.oauth_slack_session_put(text, text, uuid, integer);
drop function public.oauth_slack_session_take(text, uuid);
drop table public.oauth_slack_sessions;

create table public.oauth_sessions (
  -- SHA-256 (hex) of the session key the app holds.
  key_hash text not null primary key,
  -- The service whose callback made it ("slack", "microsoft", ...).
  provider text not null,
  -- The user who asked for the sign-in link.
  user_id uuid not null references auth.users (id) on delete cascade,
  -- The result sealed with a key derived from the session key: unreadable without it.
  sealed text not null,
  expires_at timestamptz not null
);

alter table public.oauth_sessions enable row level security;
revoke all on public.oauth_sessions from public, anon, authenticated;
grant select, insert, update, delete on public.oauth_sessions to service_role;

create function public.oauth_session_put(p_key_hash text, p_provider text, p_sealed text,
                                         p_user_id uuid, p_lifetime_seconds integer)
returns void
language sql
set search_path = ''
as $$
  delete from public.oauth_sessions where expires_at <= now();
  insert into public.oauth_sessions (key_hash, provider, user_id, sealed, expires_at)
  values (p_key_hash, p_provider, p_user_id, p_sealed,
          now() + make_interval(secs => p_lifetime_seconds));
$$;

-- The sealed result once, to the user it was made for at its own service; none when the key is
-- unknown, used or expired, or another user's or service's (which leaves it for its own).
create function public.oauth_session_take(p_key_hash text, p_provider text, p_user_id uuid)
returns text
language sql
set search_path = ''
as $$
  with taken as (
    delete from public.oauth_sessions
    where key_hash = p_key_hash and provider = p_provider and user_id = p_user_id
    returning *
  )
  select sealed from taken where expires_at > now();
$$;

revoke all on function public.oauth_session_put(text, text, text, uuid, integer),
  public.oauth_session_take(text, text, uuid)
  from public, anon, authenticated;
grant execute on function public.oauth_session_put(text, text, text, uuid, integer),
  public.oauth_session_take(text, text, uuid)
  to service_role;
