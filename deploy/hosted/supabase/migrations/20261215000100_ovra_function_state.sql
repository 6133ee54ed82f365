-- What the functions keep between calls: pending OAuth states, Slack grants waiting for the app,
-- and the AI proxy's daily counts. Reached by the functions alone (service role), through the
-- procedures below; signed-in users and anon reach none of it.

create table public.oauth_states (
  -- SHA-256 (hex) of the state: the value itself is never stored.
  state_hash text not null primary key,
  provider text not null,
  -- The user who asked for the sign-in link, whom the connect's result is handed to.
  user_id uuid references auth.users (id) on delete cascade,
  -- Microsoft: "outlook" or "teams".
  service text,
  -- PKCE code verifier, for providers that take one.
  verifier text,
  -- SHA-256 (hex) of the secret of the browser that opened the authorization.
  browser_hash text,
  expires_at timestamptz not null
);
create index oauth_states_expires_at_idx on public.oauth_states (expires_at);

create table public.oauth_slack_sessions (
  -- SHA-256 (hex) of the session key the app holds.
  key_hash text not null primary key,
  -- The grant sealed with a key derived from the session key: unreadable without it.
  sealed text not null,
  expires_at timestamptz not null
);

create table public.ai_usage (
  user_id uuid not null references auth.users (id) on delete cascade,
  day date not null,
  requests integer not null,
  primary key (user_id, day)
);

alter table public.oauth_states enable row level security;
alter table public.oauth_slack_sessions enable row level security;
alter table public.ai_usage enable row level security;
revoke all on public.oauth_states, public.oauth_slack_sessions, public.ai_usage
  from public, anon, authenticated;

-- Keeps a new state; unauthenticated states (Slack's) are capped so they cannot crowd the table,
-- and never push out a user's. Returns when it expires.
create function public.oauth_state_create(p_state_hash text, p_provider text, p_user_id uuid,
                                          p_service text, p_verifier text,
                                          p_lifetime_seconds integer)
returns timestamptz
language plpgsql
set search_path = ''
as $$
declare
  expires timestamptz := now() + make_interval(secs => p_lifetime_seconds);
begin
  delete from public.oauth_states where expires_at <= now();
  if p_user_id is null then
    delete from public.oauth_states
    where state_hash in (select state_hash from public.oauth_states where user_id is null
                         order by expires_at desc offset 9999);
  end if;
  insert into public.oauth_states (state_hash, provider, user_id, service, verifier, expires_at)
  values (p_state_hash, p_provider, p_user_id, p_service, p_verifier, expires);
  return expires;
end;
$$;

-- Ties a live, unopened state of this provider to a browser; returns the state's row, or none.
create function public.oauth_state_open(p_state_hash text, p_provider text, p_browser_hash text)
returns setof public.oauth_states
language sql
set search_path = ''
as $$
  update public.oauth_states set browser_hash = p_browser_hash
  where state_hash = p_state_hash and provider = p_provider and browser_hash is null
    and expires_at > now()
  returning *;
$$;

-- Removes and returns a live state of this provider presented by the browser that opened it;
-- otherwise leaves it and returns none.
create function public.oauth_state_take(p_state_hash text, p_provider text, p_browser_hash text)
returns setof public.oauth_states
language sql
set search_path = ''
as $$
  delete from public.oauth_states
  where state_hash = p_state_hash and provider = p_provider and browser_hash = p_browser_hash
    and expires_at > now()
  returning *;
$$;

create function public.oauth_slack_session_put(p_key_hash text, p_sealed text,
                                               p_lifetime_seconds integer)
returns void
language sql
set search_path = ''
as $$
  delete from public.oauth_slack_sessions where expires_at <= now();
  insert into public.oauth_slack_sessions (key_hash, sealed, expires_at)
  values (p_key_hash, p_sealed, now() + make_interval(secs => p_lifetime_seconds));
$$;

-- The sealed grant once; none when the key is unknown, used or expired.
create function public.oauth_slack_session_take(p_key_hash text)
returns text
language sql
set search_path = ''
as $$
  with taken as (
    delete from public.oauth_slack_sessions where key_hash = p_key_hash returning *
  )
  select sealed from taken where expires_at > now();
$$;

-- Counts one AI request of today (UTC) for the user; false when they already reached the limit.
create function public.ai_take_daily_request(p_user_id uuid, p_limit integer)
returns boolean
language plpgsql
set search_path = ''
as $$
declare
  today date := (now() at time zone 'utc')::date;
  counted integer;
begin
  if p_limit < 1 then
    return false;
  end if;
  delete from public.ai_usage where day < today;
  insert into public.ai_usage as u (user_id, day, requests) values (p_user_id, today, 1)
  on conflict (user_id, day) do update set requests = u.requests + 1
    where u.requests < p_limit
  returning requests into counted;
  return counted is not null;
end;
$$;

revoke all on function public.oauth_state_create(text, text, uuid, text, text, integer),
  public.oauth_state_open(text, text, text), public.oauth_state_take(text, text, text),
  public.oauth_slack_session_put(text, text, integer), public.oauth_slack_session_take(text),
  public.ai_take_daily_request(uuid, integer)
  from public, anon, authenticated;
grant execute on function public.oauth_state_create(text, text, uuid, text, text, integer),
  public.oauth_state_open(text, text, text), public.oauth_state_take(text, text, text),
  public.oauth_slack_session_put(text, text, integer), public.oauth_slack_session_take(text),
  public.ai_take_daily_request(uuid, integer)
  to service_role;
grant select, insert, update, delete on public.oauth_states, public.oauth_slack_sessions,
  public.ai_usage to service_role;
